#include "store/names.h"

#include "base/text.h"

namespace serindo::store {

std::optional<std::string> document_id_problem(std::string_view id) {
  if (!is_valid_utf8(id)) return "it is not valid UTF-8";
  if (id.empty()) return "it is empty";
  if (id.size() > 1500) return "it is longer than 1500 bytes";
  if (id.find('/') != std::string_view::npos) return "it contains \"/\"";
  if (id == "." || id == "..") return "it is \".\" or \"..\"";
  if (id.size() >= 4 && id.substr(0, 2) == "__" && id.substr(id.size() - 2) == "__")
    return "names of the form __...__ are reserved";
  return std::nullopt;
}

std::string field_path_of(std::string_view name) {
  auto plain_start = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  bool plain = !name.empty() && plain_start(name[0]);
  for (char c : name)
    if (!(plain_start(c) || (c >= '0' && c <= '9'))) plain = false;
  if (plain) return std::string(name);
  std::string out = "`";
  for (char c : name) {
    if (c == '`' || c == '\\') out += '\\';
    out += c;
  }
  return out + "`";
}

std::string percent_encode_param(std::string_view value) { return percent_encode(value, "/"); }

}  // namespace serindo::store
