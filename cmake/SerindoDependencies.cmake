# Finds the project's dependencies once, for every folder. All come from Debian
# packages (scripts/debian-packages.txt) on Linux, from vcpkg on Windows, and
# in the MinGW cross build from the static prefix that scripts/windows-prefix
# builds from Debian's source packages (SERINDO_WINDOWS_PREFIX).
find_package(Threads REQUIRED)

if(MINGW AND CMAKE_CROSSCOMPILING AND NOT SERINDO_WINDOWS_PREFIX)
  if(NOT SERINDO_PLATFORM_ONLY)
    message(FATAL_ERROR "The MinGW build of the program needs the static Windows libraries: "
                        "configure with -DSERINDO_WINDOWS_PREFIX=\"$(scripts/windows-prefix)\" "
                        "(scripts/build-windows does), or -DSERINDO_PLATFORM_ONLY=ON for the platform layer only.")
  endif()
  # The platform layer alone needs no prefix. The JSON library is header only:
  # its host headers are put on the include path through a folder that holds
  # nothing else, so the host's own system headers never shadow MinGW's.
  # GoogleTest is built from Debian's sources with the cross compiler.
  set(serindo_json_include ${CMAKE_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${serindo_json_include})
  file(CREATE_LINK /usr/include/nlohmann ${serindo_json_include}/nlohmann SYMBOLIC)
  # Headers of the libraries whose Windows branches are compile-checked only
  # (tests/platform-win32): the logging library, its formatting library, curl.
  set(SERINDO_HOST_HEADERS_CHECK ${CMAKE_BINARY_DIR}/host-headers-check)
  file(MAKE_DIRECTORY ${SERINDO_HOST_HEADERS_CHECK})
  foreach(dir /usr/include/spdlog /usr/include/fmt /usr/include/${CMAKE_LIBRARY_ARCHITECTURE}/curl
          /usr/include/x86_64-linux-gnu/curl /usr/include/curl)
    get_filename_component(name ${dir} NAME)
    if(IS_DIRECTORY ${dir} AND NOT EXISTS ${SERINDO_HOST_HEADERS_CHECK}/${name})
      file(CREATE_LINK ${dir} ${SERINDO_HOST_HEADERS_CHECK}/${name} SYMBOLIC)
    endif()
  endforeach()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${serindo_json_include})
  include_directories(SYSTEM ${serindo_json_include})
  if(SERINDO_BUILD_TESTS)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
    include(GoogleTest)
    # The test programs are Windows executables: list their cases when CTest
    # runs (under Wine), never while building.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  endif()
else()
  find_package(nlohmann_json 3 REQUIRED)
  if(SERINDO_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
    if(CMAKE_CROSSCOMPILING)
      # The test programs are Windows executables: list their cases when CTest
      # runs (under Wine), never while building.
      set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
    endif()
  endif()
  if(MINGW AND CMAKE_CROSSCOMPILING)
    # The compile check of tests/platform-win32 finds every header in the prefix.
    list(GET SERINDO_WINDOWS_PREFIX 0 serindo_prefix)
    set(SERINDO_HOST_HEADERS_CHECK ${serindo_prefix}/include)
  endif()
endif()

if(NOT WIN32)
  find_package(X11 REQUIRED)
endif()

if(SERINDO_PLATFORM_ONLY)
  return()
endif()

find_package(spdlog REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
# The program needs OpenCV's core and imgproc (the template search) only; PNG
# goes through libpng. The development tools link opencv_imgcodecs by name.
find_package(OpenCV REQUIRED COMPONENTS core imgproc)
find_package(PNG REQUIRED)
if(MINGW AND CMAKE_CROSSCOMPILING)
  # The prefix of scripts/windows-prefix: every library static. wxWidgets
  # installs no wx-config there, which FindwxWidgets needs when cross
  # compiling, but its CMake package.
  set(wxWidgets_USE_STATIC ON)
  find_package(wxWidgets 3.2 CONFIG REQUIRED COMPONENTS core base)
  # Static ICU is named libsicu* (FindICU knows only the DLL names): i18n
  # links before uc, uc before the data library, all with
  # U_STATIC_IMPLEMENTATION. The data library is ICU's empty stub: the
  # program uses only what ICU compiles into uc (see scripts/windows-deps/icu.sh).
  find_path(SERINDO_ICU_INCLUDE_DIR unicode/uversion.h REQUIRED)
  foreach(part dt uc in)
    find_library(SERINDO_ICU_${part} sicu${part} REQUIRED)
  endforeach()
  add_library(ICU::data STATIC IMPORTED)
  set_target_properties(ICU::data PROPERTIES IMPORTED_LOCATION ${SERINDO_ICU_dt})
  add_library(ICU::uc STATIC IMPORTED)
  set_target_properties(ICU::uc PROPERTIES IMPORTED_LOCATION ${SERINDO_ICU_uc}
    INTERFACE_INCLUDE_DIRECTORIES ${SERINDO_ICU_INCLUDE_DIR}
    INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION
    INTERFACE_LINK_LIBRARIES "ICU::data;advapi32")
  add_library(ICU::i18n STATIC IMPORTED)
  set_target_properties(ICU::i18n PROPERTIES IMPORTED_LOCATION ${SERINDO_ICU_in} INTERFACE_LINK_LIBRARIES ICU::uc)
  # Only the runtime library is in the prefix; the code generators are
  # Debian's, of the same versions (scripts/windows-prefix checks that).
  find_package(Protobuf CONFIG REQUIRED)
  find_program(Protobuf_PROTOC_EXECUTABLE protoc REQUIRED)
else()
  find_package(ICU REQUIRED COMPONENTS uc i18n)
  if(NOT SERINDO_RELAY_ONLY)
    find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
  endif()
  find_package(Protobuf REQUIRED)
endif()
if(WIN32)
  # vcpkg (vcpkg.json): gRPC comes as a CMake package, not through pkg-config;
  # the program's folders link it under the same name as on Linux. The
  # development tools (tools/, with Tesseract and cpp-httplib) are not built.
  find_package(gRPC CONFIG REQUIRED)
  add_library(PkgConfig::GRPCPP INTERFACE IMPORTED)
  target_link_libraries(PkgConfig::GRPCPP INTERFACE gRPC::grpc++)
  if(TARGET gRPC::grpc_cpp_plugin)
    get_target_property(GRPC_CPP_PLUGIN gRPC::grpc_cpp_plugin LOCATION)
  endif()
  find_program(GRPC_CPP_PLUGIN grpc_cpp_plugin REQUIRED)
  if(NOT Protobuf_PROTOC_EXECUTABLE AND TARGET protobuf::protoc)
    get_target_property(Protobuf_PROTOC_EXECUTABLE protobuf::protoc LOCATION)
  endif()
  if(NOT Protobuf_INCLUDE_DIRS)
    get_target_property(Protobuf_INCLUDE_DIRS protobuf::libprotobuf INTERFACE_INCLUDE_DIRECTORIES)
  endif()
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GRPCPP REQUIRED IMPORTED_TARGET grpc++)
  find_program(GRPC_CPP_PLUGIN grpc_cpp_plugin REQUIRED)
endif()
if(NOT WIN32 AND NOT SERINDO_RELAY_ONLY)
  # The development tools.
  pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
  find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
  # Debian's cpp-httplib is a compiled library: link PkgConfig::CPPHTTPLIB, which
  # also carries the definitions (TLS, compression) it was built with.
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  # The Vision emulator's HTTP/2 (h2c) mode.
  pkg_check_modules(NGHTTP2 REQUIRED IMPORTED_TARGET libnghttp2)
endif()
if(SERINDO_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# wxWidgets as an imported target, so folders can link it like any other.
if(NOT TARGET serindo::wx)
  add_library(serindo_wx INTERFACE)
  target_include_directories(serindo_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(serindo_wx INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(serindo_wx INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(serindo_wx INTERFACE ${wxWidgets_LIBRARIES})
  add_library(serindo::wx ALIAS serindo_wx)
endif()

# serindo_layer(<target> SOURCES files... [PUBLIC deps...] [PRIVATE deps...]): a
# static library of the listed sources of the calling folder, with src/ on the
# include path, aliased as serindo::<target without prefix>. A layer links
# every layer whose headers it includes (PUBLIC when its own headers include
# them); tests/layers checks which ones it may include.
function(serindo_layer target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "serindo_layer(${target}): no SOURCES")
  endif()
  string(REGEX REPLACE "^serindo_" "" short ${target})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  add_library(serindo::${short} ALIAS ${target})
endfunction()

# serindo_root_certificates_source(<output.cpp> FUNCTION <name> FILES <pem files...>):
# generates, at build time, a source defining serindo::cloud::<name>() as the
# PEM bundle of the files (cmake/embed-root-certificates.cmake), rebuilt when
# one of them changes.
function(serindo_root_certificates_source output)
  cmake_parse_arguments(ARG "" "FUNCTION" "FILES" ${ARGN})
  # The files travel as one argument, joined with "|" (a path holds none).
  list(JOIN ARG_FILES "|" files)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DFUNCTION=${ARG_FUNCTION} "-DFILES=${files}"
            -P ${CMAKE_SOURCE_DIR}/cmake/embed-root-certificates.cmake
    DEPENDS ${ARG_FILES} ${CMAKE_SOURCE_DIR}/cmake/embed-root-certificates.cmake
    COMMENT "Embedding root certificates in ${output}"
    VERBATIM)
endfunction()
