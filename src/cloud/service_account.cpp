/*
 * Turns a service-account key file into a ServiceAccountKey, or throws CredentialsError at the
 * first thing wrong. The private key and the token address are checked while loading, so a bad
 * file fails here and not at the first token request.
 */
#include "cloud/service_account.h"

#include "base/utf8_path.h"

#include <nlohmann/json.hpp>

#include "cloud/endpoint.h"
#include "cloud/private_key.h"
#include "shared/bounded_json.h"

namespace serindo::cloud {
namespace {

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw CredentialsError("credentials file \"" + path + "\": " + what);
}

std::string required_text(const nlohmann::json& j, const std::string& path, const char* field) {
  auto it = j.find(field);
  if (it == j.end()) fail(path, std::string("missing field \"") + field + "\"");
  // The type test must come first: get_ref on a value that is not a string throws the JSON
  // library's own exception instead of CredentialsError.
  if (!it->is_string() || it->get_ref<const std::string&>().empty())
    fail(path, std::string("field \"") + field + "\" must be a non-empty text");
  return it->get<std::string>();
}

// An absent field and one of another type both give "", so a numeric project_id is dropped without
// an error.
std::string optional_text(const nlohmann::json& j, const char* field) {
  auto it = j.find(field);
  return (it != j.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

}  // namespace

ServiceAccountKey load_service_account_key(const std::string& path) {
  const std::string source = "credentials file \"" + path + "\"";
  nlohmann::json j;
  try {
    j = parse_bounded_json<nlohmann::json>(read_bounded_file(utf8_path(path), kMaxKeyFileBytes, source), source);
  } catch (const JsonReadError& e) {
    throw CredentialsError(e.what());
  }
  if (!j.is_object()) fail(path, "is not a JSON object");

  std::string type = required_text(j, path, "type");
  if (type != "service_account") fail(path, "field \"type\" must be \"service_account\"");

  ServiceAccountKey key;
  key.source_path = path;
  key.client_email = required_text(j, path, "client_email");
  key.private_key = required_text(j, path, "private_key");
  // The parsed key is discarded; only its PEM text is kept, and rs256_sign parses that again.
  if (!read_rsa_private_key(key.private_key)) fail(path, "field \"private_key\" is not a PEM RSA private key");
  key.token_uri = required_text(j, path, "token_uri");
  if (auto check = check_endpoint(key.token_uri); !check.transport)
    fail(path, "field \"token_uri\" is " + check.problem + ": \"" + address_for_messages(key.token_uri) + "\"");
  key.project_id = optional_text(j, "project_id");
  key.private_key_id = optional_text(j, "private_key_id");
  return key;
}

}  // namespace serindo::cloud
