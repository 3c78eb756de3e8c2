#pragma once

// The cloud store's rule for a document id used as one path segment: a boss
// name is the id of its record's document, so the catalogue check and the
// store's batch both judge names by it.

#include <cstddef>
#include <optional>
#include <string_view>

namespace serindo {

enum class DocumentNameProblem {
  not_utf8,  // not valid UTF-8
  empty,
  too_long,  // more than kDocumentNameMaxBytes bytes
  slash,     // holds "/"
  dots,      // "." or ".."
  reserved,  // of the form __...__
};

inline constexpr std::size_t kDocumentNameMaxBytes = 1500;

// Why `id` cannot be a document id, or nothing when it can.
std::optional<DocumentNameProblem> document_name_problem(std::string_view id);

}  // namespace serindo
