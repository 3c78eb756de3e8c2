#pragma once

// Small text helpers shared by every layer: white space, UTF-8, digits and
// percent-encoding. Stateless; safe on any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace serindo {

// Leading and trailing white space removed: ASCII white space and the
// Unicode blanks a paste from a chat client can carry (no-break space
// U+00A0, ideographic space U+3000, byte order mark U+FEFF).
std::string trim(std::string_view text);

// True when the text is well-formed UTF-8: no stray or truncated sequence, no
// overlong form, no surrogate, nothing above U+10FFFF. The empty text is.
bool is_valid_utf8(std::string_view text);

// The longest start of the text of at most max_bytes bytes that does not cut
// a UTF-8 sequence in two (the whole text when it is short enough). Never
// shorter than max_bytes - 3, whatever the bytes.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// True when the text is not empty and every character is one of 0 to 9.
bool is_digits(std::string_view text);

// Percent-encoding (RFC 3986): the unreserved characters A-Z a-z 0-9 - . _ ~
// and the characters of also_keep stay as they are, every other byte becomes
// "%" and two upper-case hexadecimal digits.
std::string percent_encode(std::string_view text, std::string_view also_keep = {});

}  // namespace serindo
