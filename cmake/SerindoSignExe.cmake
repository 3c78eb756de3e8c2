# Authenticode signing of the Windows program with osslsigncode (SHA-256), in
# CMake so that packaging needs no shell on any system: CPack runs it on the
# packaged program (cmake/SerindoSignPackage.cmake), and it runs alone as
#   cmake -DSERINDO_SIGN_EXE=<exe> [-DSERINDO_PACKAGE_UNSIGNED=ON] -P cmake/SerindoSignExe.cmake
#
# What to sign with comes from the environment, where a release machine or a
# CI's secret store hands it in (none of it is ever printed but file names):
#   SERINDO_SIGN_CERT           the certificate with its chain (PEM or DER), or
#                               with a token, the PKCS#11 URI of the certificate
#                               on it ("pkcs11:...")
#   SERINDO_SIGN_KEY            the private key (PEM or DER); with a token, the
#                               key's PKCS#11 URI or id
#   SERINDO_SIGN_PKCS11_MODULE  the token's or HSM's PKCS#11 module: the key
#                               stays on the device (code-signing keys are
#                               issued on such devices, not as files)
#   SERINDO_SIGN_PKCS11_ENGINE  optional: the OpenSSL engine that speaks
#                               PKCS#11 (otherwise the one OpenSSL knows as
#                               "pkcs11")
#   SERINDO_SIGN_KEY_PASSWORD_FILE  optional: a file holding the key's password
#                               or the token's PIN
#   SERINDO_SIGN_TIMESTAMP_URL  the RFC 3161 time-stamping service (default
#                               below); a timestamp keeps the signature valid
#                               after the certificate expires
#   SERINDO_SIGN_TIMESTAMP      OFF: no timestamp (signatures for tests only)
#   SERINDO_SIGN_TOOL           optional: the osslsigncode executable
#
# Without a certificate and key the program is left unsigned only when the
# builder said so (SERINDO_PACKAGE_UNSIGNED, or a Debug package); otherwise,
# with only one of them, or when signing or timestamping fails, it is a fatal
# error and the file stays as it was.

set(SERINDO_DEFAULT_TIMESTAMP_URL "http://timestamp.digicert.com")

# A PKCS#11 URI may carry the PIN ("pin-value=..."): never shown.
function(_serindo_sign_hide text out)
  string(REGEX REPLACE "pin-value=[^;?&\" \n]*" "pin-value=***" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_serindo_sign_say text)
  _serindo_sign_hide("${text}" text)
  message(NOTICE "serindo-sign: ${text}")
endfunction()

function(_serindo_sign_fail text)
  _serindo_sign_hide("${text}" text)
  message(FATAL_ERROR "serindo-sign: ${text}")
endfunction()

# _serindo_sign_add(<list> <argument>...): appends command-line arguments to
# <list>, each kept whole (a PKCS#11 URI holds ';', CMake's list separator).
function(_serindo_sign_add var)
  set(items "${${var}}")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 1 ${last})
    string(REPLACE ";" "\\;" item "${ARGV${i}}")
    list(APPEND items "${item}")
  endforeach()
  set(${var} "${items}" PARENT_SCOPE)
endfunction()

# serindo_sign_exe(<exe> <unsigned_allowed>): signs <exe> in place as above.
function(serindo_sign_exe exe unsigned_allowed)
  get_filename_component(name "${exe}" NAME)
  set(cert "$ENV{SERINDO_SIGN_CERT}")
  set(key "$ENV{SERINDO_SIGN_KEY}")
  set(module "$ENV{SERINDO_SIGN_PKCS11_MODULE}")
  set(engine "$ENV{SERINDO_SIGN_PKCS11_ENGINE}")
  set(pass "$ENV{SERINDO_SIGN_KEY_PASSWORD_FILE}")
  if(cert STREQUAL "" AND key STREQUAL "")
    if(unsigned_allowed)
      _serindo_sign_say("${name} is not signed (no SERINDO_SIGN_CERT and SERINDO_SIGN_KEY given; unsigned as the build asked)")
      return()
    endif()
    _serindo_sign_fail("${name} is not signed: a release package is signed. Name the code-signing \
certificate and its key (SERINDO_SIGN_CERT, SERINDO_SIGN_KEY, for a token also SERINDO_SIGN_PKCS11_MODULE), \
or configure with -DSERINDO_PACKAGE_UNSIGNED=ON (scripts/build-windows --unsigned) for a package \
that is not handed to users.")
  endif()
  if(cert STREQUAL "" OR key STREQUAL "")
    _serindo_sign_fail("SERINDO_SIGN_CERT and SERINDO_SIGN_KEY go together; ${name} is not signed")
  endif()

  set(args sign -h sha256 -n "오딘세린도-OCR")
  set(files "")
  if(module STREQUAL "")
    if(cert MATCHES "^pkcs11:" OR key MATCHES "^pkcs11:")
      _serindo_sign_fail("a PKCS#11 URI needs the token's module in SERINDO_SIGN_PKCS11_MODULE; ${name} is not signed")
    endif()
    _serindo_sign_add(args -certs "${cert}" -key "${key}")
    list(APPEND files "${cert}" "${key}")
  else()
    list(APPEND files "${module}")
    if(NOT engine STREQUAL "")
      _serindo_sign_add(args -pkcs11engine "${engine}")
      list(APPEND files "${engine}")
    endif()
    _serindo_sign_add(args -pkcs11module "${module}")
    if(cert MATCHES "^pkcs11:")
      _serindo_sign_add(args -pkcs11cert "${cert}")
    else()
      _serindo_sign_add(args -certs "${cert}")
      list(APPEND files "${cert}")
    endif()
    _serindo_sign_add(args -key "${key}")
  endif()
  if(NOT pass STREQUAL "")
    _serindo_sign_add(args -readpass "${pass}")
    list(APPEND files "${pass}")
  endif()
  foreach(f IN LISTS files)
    if(NOT EXISTS "${f}" OR IS_DIRECTORY "${f}")
      _serindo_sign_fail("cannot read ${f}; ${name} is not signed")
    endif()
  endforeach()

  set(stamp "$ENV{SERINDO_SIGN_TIMESTAMP}")
  if(stamp STREQUAL "" OR stamp)
    set(url "$ENV{SERINDO_SIGN_TIMESTAMP_URL}")
    if(url STREQUAL "")
      set(url "${SERINDO_DEFAULT_TIMESTAMP_URL}")
    endif()
    _serindo_sign_add(args -ts "${url}")
    set(stamped "timestamped by ${url}")
  else()
    set(stamped "not timestamped (SERINDO_SIGN_TIMESTAMP=${stamp})")
  endif()

  set(tool "$ENV{SERINDO_SIGN_TOOL}")
  if(tool STREQUAL "")
    find_program(found_tool NAMES osslsigncode NO_CACHE)
    set(tool "${found_tool}")
    if(NOT found_tool)
      _serindo_sign_fail("osslsigncode is missing (Debian package osslsigncode; on Windows put it on \
PATH or name it in SERINDO_SIGN_TOOL); ${name} is not signed")
    endif()
  endif()

  set(signed "${exe}.signed")
  file(REMOVE "${signed}")
  # osslsigncode's own messages name files and services only (a URI's PIN is hidden).
  execute_process(COMMAND "${tool}" ${args} -in "${exe}" -out "${signed}" RESULT_VARIABLE failed
                  OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(failed)
    file(REMOVE "${signed}")
    _serindo_sign_fail("signing ${name} failed (${failed}); the file is not signed:\n${said}")
  endif()
  file(RENAME "${signed}" "${exe}")
  if(module STREQUAL "")
    set(with "${cert}")
  else()
    set(with "the key on the PKCS#11 token (${key})")
  endif()
  _serindo_sign_say("${name} is signed with ${with}, ${stamped}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT SERINDO_SIGN_EXE)
    message(FATAL_ERROR "usage: cmake -DSERINDO_SIGN_EXE=<exe> [-DSERINDO_PACKAGE_UNSIGNED=ON] -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  if(NOT EXISTS "${SERINDO_SIGN_EXE}")
    message(FATAL_ERROR "serindo-sign: no ${SERINDO_SIGN_EXE} to sign")
  endif()
  serindo_sign_exe("${SERINDO_SIGN_EXE}" "${SERINDO_PACKAGE_UNSIGNED}")
endif()
