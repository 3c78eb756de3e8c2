#pragma once

// Checked parts of the store's resource names, field paths and request
// routing parameters.

#include <optional>
#include <string>
#include <string_view>

namespace serindo::store {

// Why `id` cannot be a document id as one path segment, or nothing when it
// can (base/document_name.h, the rule the catalogue check shares): it must be
// valid UTF-8, non-empty, at most 1500 bytes, without "/", not "." or "..",
// and not of the reserved form __.*__.
std::optional<std::string> document_id_problem(std::string_view id);

// A top-level field name as a field path: as it is when it is a plain
// identifier ([A-Za-z_][A-Za-z_0-9]*), otherwise in back-quotes with "`" and
// "\" escaped by a backslash.
std::string field_path_of(std::string_view field_name);

// Percent-encoding of a request parameter value as Google's clients send it in
// "x-goog-request-params": unreserved characters and "/" stay as they are.
std::string percent_encode_param(std::string_view value);

}  // namespace serindo::store
