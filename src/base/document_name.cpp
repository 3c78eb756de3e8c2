/*
 * Runs an id through a chain of tests and returns the first problem found, so their order decides
 * what a doubly bad name reports.
 */
#include "base/document_name.h"

#include "base/text.h"

namespace serindo {

std::optional<DocumentNameProblem> document_name_problem(std::string_view id) {
  if (!is_valid_utf8(id)) return DocumentNameProblem::not_utf8;
  if (id.empty()) return DocumentNameProblem::empty;
  if (id.size() > kDocumentNameMaxBytes) return DocumentNameProblem::too_long;
  if (id.find('/') != std::string_view::npos) return DocumentNameProblem::slash;
  if (id == "." || id == "..") return DocumentNameProblem::dots;
  // Four bytes at least, so that in "___" the prefix and suffix cannot overlap.
  if (id.size() >= 4 && id.substr(0, 2) == "__" && id.substr(id.size() - 2) == "__")
    return DocumentNameProblem::reserved;
  return std::nullopt;
}

}  // namespace serindo
