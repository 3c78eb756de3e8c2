#include "cloud/service_account.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/scrub.h"
#include "base/utf8_path.h"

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

// A service account's address: "name@project.iam.gserviceaccount.com". The
// form of an address (RFC 5321's dot-atom local part, a host name with at
// least one dot), at most 254 characters: nothing else, no blank and no line
// break, so the text that goes into the token request and the log can be no
// other field's text (a private key put there by mistake).
bool is_address(std::string_view text) {
  if (text.size() > 254) return false;
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos || at == 0 || at > 64 || text.find('@', at + 1) != std::string_view::npos)
    return false;
  const std::string_view local = text.substr(0, at), domain = text.substr(at + 1);
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  auto dot_atom = [](std::string_view part, auto allowed) {
    if (part.empty() || part.front() == '.' || part.back() == '.' || part.find("..") != std::string_view::npos)
      return false;
    for (char c : part)
      if (c != '.' && !allowed(c)) return false;
    return true;
  };
  static constexpr std::string_view kAtomSymbols = "!#$%&'*+/=?^_`{|}~-";
  if (!dot_atom(local, [&](char c) { return alnum(c) || kAtomSymbols.find(c) != std::string_view::npos; }))
    return false;
  if (!dot_atom(domain, [&](char c) { return alnum(c) || c == '-'; }) || domain.find('.') == std::string_view::npos)
    return false;
  // No label of the host name starts or ends with '-'.
  for (std::size_t start = 0; start <= domain.size();) {
    const std::size_t end = std::min(domain.find('.', start), domain.size());
    if (domain[start] == '-' || domain[end - 1] == '-' || end - start > 63) return false;
    start = end + 1;
  }
  return true;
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
  // Not quoted: what is there may be anything.
  if (!is_address(key.client_email)) fail(path, "field \"client_email\" is not an e-mail address");
  key.private_key = required_text(j, path, "private_key");
  if (!read_rsa_private_key(key.private_key)) fail(path, "field \"private_key\" is not a PEM RSA private key");
  key.token_uri = required_text(j, path, "token_uri");
  if (auto check = check_endpoint(key.token_uri); !check.transport)
    fail(path, "field \"token_uri\" is " + check.problem + ": \"" + scrub_secrets(address_for_messages(key.token_uri)) +
                   "\"");
  key.project_id = optional_text(j, "project_id");
  key.private_key_id = optional_text(j, "private_key_id");
  return key;
}

}  // namespace serindo::cloud
