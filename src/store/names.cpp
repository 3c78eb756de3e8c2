/*
 * Turns outside names into parts that a resource path, a field path or a request parameter can
 * hold. document_id_problem and percent_encode_param leave the rule itself to shared base helpers,
 * while field_path_of does its own quoting.
 */
#include "store/names.h"

#include "base/document_name.h"
#include "base/text.h"

namespace serindo::store {

std::optional<std::string> document_id_problem(std::string_view id) {
  const auto problem = document_name_problem(id);
  if (!problem) return std::nullopt;
  switch (*problem) {
    case DocumentNameProblem::not_utf8:
      return "it is not valid UTF-8";
    case DocumentNameProblem::empty:
      return "it is empty";
    case DocumentNameProblem::too_long:
      return "it is longer than " + std::to_string(kDocumentNameMaxBytes) + " bytes";
    case DocumentNameProblem::slash:
      return "it contains \"/\"";
    case DocumentNameProblem::dots:
      return "it is \".\" or \"..\"";
    case DocumentNameProblem::reserved:
      return "names of the form __...__ are reserved";
  }
  return "it cannot be a document id";
}

std::string field_path_of(std::string_view name) {
  auto plain_start = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  // A digit is plain only after the first character: boss1 stays bare, while 1boss and the empty
  // name go into back-quotes.
  bool plain = !name.empty() && plain_start(name[0]);
  for (char c : name)
    if (!(plain_start(c) || (c >= '0' && c <= '9'))) plain = false;
  if (plain) return std::string(name);
  std::string out = "`";
  for (char c : name) {
    // Without the escape, a back-quote inside the name would end the quoted part early.
    if (c == '`' || c == '\\') out += '\\';
    out += c;
  }
  return out + "`";
}

std::string percent_encode_param(std::string_view value) { return percent_encode(value, "/"); }

}  // namespace serindo::store
