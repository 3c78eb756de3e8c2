# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) once the package's files are
# installed and stripped in its staging folder, before they are packed: the
# program there is signed by scripts/sign-windows-exe (which says what it did,
# and leaves the file unsigned when the environment names no certificate), so
# the signature covers the very file users unpack.
file(GLOB_RECURSE exes "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/serindo-ocr.exe")
if(NOT exes)
  message(FATAL_ERROR "no serindo-ocr.exe under ${CPACK_TEMPORARY_INSTALL_DIRECTORY} to sign")
endif()
foreach(exe IN LISTS exes)
  execute_process(COMMAND ${CPACK_SERINDO_SIGN_SCRIPT} ${exe} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "signing ${exe} failed")
  endif()
endforeach()
