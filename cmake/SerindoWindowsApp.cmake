# The Windows side of the program's executable: its resources (application
# manifest, version information) and the ZIP package the users unpack.

set(SERINDO_APP_RESOURCE_DIR ${CMAKE_SOURCE_DIR}/src/app)
set(SERINDO_WINDOWS_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# The publisher's names in the version information (a release may set its own).
set(SERINDO_COMPANY_NAME "오딘세린도-OCR 개발자" CACHE STRING "CompanyName of the version information")
set(SERINDO_LEGAL_COPYRIGHT "Copyright (C) 2026 오딘세린도-OCR 개발자"
    CACHE STRING "LegalCopyright of the version information")

# serindo_windows_resources(<target>): embeds the application manifest, the
# program's icon (drawn by tools/icons) and the version information into <target>.
function(serindo_windows_resources target)
  set(SERINDO_MANIFEST ${SERINDO_APP_RESOURCE_DIR}/serindo-ocr.manifest)
  set(SERINDO_ICON ${SERINDO_APP_RESOURCE_DIR}/serindo-ocr.ico)
  set(rc ${CMAKE_BINARY_DIR}/resources/serindo-ocr.rc)
  configure_file(${SERINDO_APP_RESOURCE_DIR}/serindo-ocr.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${SERINDO_MANIFEST} ${SERINDO_ICON})
  if(MSVC)
    # The manifest comes from the resource file; the linker adds none of its own.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  endif()
endfunction()

option(SERINDO_PACKAGE_UNSIGNED "Package the program unsigned: a package for tests, not for users" OFF)

# serindo_windows_package_signing(): the stripped program in the package is
# signed before it is packed (cmake/SerindoSignPackage.cmake with the
# environment's certificate and key, cmake/SerindoSignExe.cmake); a release
# package without them is refused unless SERINDO_PACKAGE_UNSIGNED is on.
macro(serindo_windows_package_signing)
  set(CPACK_PRE_BUILD_SCRIPTS ${SERINDO_WINDOWS_CMAKE_DIR}/SerindoSignPackage.cmake)
  set(CPACK_SERINDO_SIGN_MODULE ${SERINDO_WINDOWS_CMAKE_DIR}/SerindoSignExe.cmake)
  set(CPACK_SERINDO_PACKAGE_UNSIGNED ${SERINDO_PACKAGE_UNSIGNED})
  set(CPACK_SERINDO_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
endmacro()

# serindo_windows_app(<target>), once, for the program itself: a window program without
# a console, with its resources, packaged by CPack (its executable signed,
# serindo_windows_package_signing) as
#   serindo-ocr.exe, images/clockicon_s.png, images/clockicon.png,
#   auth/README.txt (the credentials files are added by each deployment).
macro(serindo_windows_app target)
  serindo_windows_resources(${target})
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  if(MSVC)
    # The entry point is main(), as on Linux.
    target_link_options(${target} PRIVATE /ENTRY:mainCRTStartup)
  endif()

  install(TARGETS ${target} RUNTIME DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/images/clockicon_s.png ${CMAKE_SOURCE_DIR}/images/clockicon.png
          DESTINATION images)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/windows/auth-README.txt DESTINATION auth RENAME README.txt)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME serindo-ocr)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME serindo-ocr-${PROJECT_VERSION}-windows-x64)
  # The ZIP holds one folder, named like the file, with the program and its resources.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # The packaged program carries no symbols.
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
  serindo_windows_package_signing()
  include(CPack)
endmacro()
