#pragma once

// Google service-account key files in their published JSON form.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace serindo::cloud {

// A key file that is missing, unreadable or not a valid service-account key.
// The message names the file and the field, never the key material.
class CredentialsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A real key file holds about 2.4 KB; anything far larger is not one, and is
// refused before it is read.
inline constexpr std::size_t kMaxKeyFileBytes = 256 * 1024;

struct ServiceAccountKey {
  std::string source_path;  // the file it was read from, for messages
  std::string project_id;
  std::string private_key_id;
  std::string private_key;  // PEM; never log, show or copy into messages
  std::string client_email;
  std::string token_uri;
};

// Reads and validates the key: a JSON object with "type" "service_account",
// "client_email" of the form of an e-mail address (a refusal names the field
// and never quotes it), "private_key" that parses as an RSA private key, and
// "token_uri" (an https address, or plain http to this machine: see
// cloud/endpoint.h); "project_id" and "private_key_id" are read when present.
// The file must be a regular file of at most kMaxKeyFileBytes, nesting at most
// kMaxJsonDepth levels. Throws CredentialsError.
ServiceAccountKey load_service_account_key(const std::string& path);

}  // namespace serindo::cloud
