# Writes a C++ source defining `std::string_view <FUNCTION>()` in namespace
# serindo::cloud, which returns the PEM certificates of FILES (paths joined
# with "|") as one bundle. Run at build time:
#   cmake -DOUTPUT=x.cpp -DFUNCTION=carried_roots_pem -DFILES="a.crt|b.crt" -P embed-root-certificates.cmake
# Stops with an error naming the file when one is missing or holds anything
# but exactly one PEM certificate.
foreach(var OUTPUT FUNCTION FILES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed-root-certificates: ${var} is not given")
  endif()
endforeach()

string(REPLACE "|" ";" FILES "${FILES}")
set(literals "")
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "The root certificate ${file} is missing: the Windows program carries it. "
                        "Install Debian's ca-certificates package (scripts/debian-packages.txt), or point "
                        "SERINDO_CARRIED_ROOTS_DIR at a folder holding its files.")
  endif()
  file(READ "${file}" pem)
  string(REPLACE "\r" "" pem "${pem}")
  string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----" begins "${pem}")
  list(LENGTH begins count)
  string(STRIP "${pem}" stripped)
  if(NOT count EQUAL 1 OR NOT stripped MATCHES "^-----BEGIN CERTIFICATE-----\n[A-Za-z0-9+/=\n]+\n-----END CERTIFICATE-----$")
    message(FATAL_ERROR "The root certificate ${file} is not one PEM certificate")
  endif()
  get_filename_component(name "${file}" NAME)
  string(APPEND literals "    // ${name}\n    R\"pem(${stripped}\n)pem\"\n")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated at build time by cmake/embed-root-certificates.cmake; do not edit.
#include <string_view>

namespace serindo::cloud {

std::string_view ${FUNCTION}() {
  static constexpr char kPem[] =
${literals}      \"\";
  return {kPem, sizeof(kPem) - 1};
}

}  // namespace serindo::cloud
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
