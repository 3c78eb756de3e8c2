# Finds the project's dependencies once, for every folder. All come from Debian
# packages (scripts/debian-packages.txt) on Linux and from vcpkg on Windows.
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

if(SERINDO_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

if(NOT WIN32)
  find_package(X11 REQUIRED)
endif()

if(SERINDO_PLATFORM_ONLY)
  return()
endif()

find_package(PkgConfig REQUIRED)
find_package(spdlog REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
find_package(Protobuf REQUIRED)
pkg_check_modules(GRPCPP REQUIRED IMPORTED_TARGET grpc++)
find_program(GRPC_CPP_PLUGIN grpc_cpp_plugin REQUIRED)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
# Debian's cpp-httplib is a compiled library: link PkgConfig::CPPHTTPLIB, which
# also carries the definitions (TLS, compression) it was built with.
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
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

# serindo_layer(<target> [PUBLIC deps...] [PRIVATE deps...]): a static library of
# every .cpp in the calling folder (an interface library while it has none),
# with src/ on the include path, aliased as serindo::<target without prefix>.
function(serindo_layer target)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  string(REGEX REPLACE "^serindo_" "" short ${target})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC})
  endif()
  add_library(serindo::${short} ALIAS ${target})
endfunction()
