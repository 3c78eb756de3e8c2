# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) once the package's files are
# installed and stripped in its staging folder, before they are packed: the
# program there is signed (cmake/SerindoSignExe.cmake, which says what it did),
# so the signature covers the very file users unpack. A package of a release
# configuration is refused unsigned unless the build was configured with
# SERINDO_PACKAGE_UNSIGNED; a Debug package may go unsigned.
include(${CPACK_SERINDO_SIGN_MODULE})
file(GLOB_RECURSE exes "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/serindo-ocr.exe")
if(NOT exes)
  message(FATAL_ERROR "no serindo-ocr.exe under ${CPACK_TEMPORARY_INSTALL_DIRECTORY} to sign")
endif()
# The configuration packed: cpack -C for a multi-configuration generator,
# else the build type the tree was configured with.
set(config "${CPACK_BUILD_CONFIG}")
if(config STREQUAL "")
  set(config "${CPACK_SERINDO_BUILD_TYPE}")
endif()
set(unsigned_allowed OFF)
if(CPACK_SERINDO_PACKAGE_UNSIGNED OR config STREQUAL "Debug")
  set(unsigned_allowed ON)
endif()
foreach(exe IN LISTS exes)
  serindo_sign_exe("${exe}" ${unsigned_allowed})
endforeach()
