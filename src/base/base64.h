#pragma once

// Base64 (RFC 4648) in its standard form (image contents in JSON requests,
// the store's byte values) and in its URL-safe form without padding (the
// parts of a JSON Web Token).
//
// Threads: any thread; no state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace serindo {

std::string base64_encode(const std::uint8_t* data, std::size_t size);
std::string base64_encode(std::string_view bytes);
std::string base64url_encode(std::string_view bytes);  // no '=' padding

// Absent when the text is not valid base64 of the given form. The standard
// form wants correct padding; the URL-safe form accepts it with or without.
// Stray characters, misplaced padding and non-zero trailing bits are refused.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace serindo
