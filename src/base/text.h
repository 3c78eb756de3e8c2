#pragma once

// Small text helpers shared by every layer: white space, UTF-8, digits and
// percent-encoding.
//
// Threads: any thread; no state.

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

// The number of characters (code points) of a UTF-8 text; every byte of an
// ill-formed sequence counts as one.
std::size_t utf8_length(std::string_view text);

// Control characters: C0 (U+0000 to U+001F), DEL, C1 (U+0080 to U+009F) and
// the line and paragraph separators U+2028 and U+2029, all of which can end
// or rewrite a line where a text is shown.
bool has_control_character(std::string_view text);

// The text with every control character written as an escape ("\n", "\r",
// "\t", "\x1b", "\u0085", "\u2028") and every byte of an ill-formed UTF-8
// sequence as "\xNN": one line, valid UTF-8, all other characters (Korean
// included) as they are. Backslashes stay as they are.
std::string escape_control_characters(std::string_view text);

// True when the text is not empty and every character is one of 0 to 9.
bool is_digits(std::string_view text);

// Percent-encoding (RFC 3986): the unreserved characters A-Z a-z 0-9 - . _ ~
// and the characters of also_keep stay as they are, every other byte becomes
// "%" and two upper-case hexadecimal digits.
std::string percent_encode(std::string_view text, std::string_view also_keep = {});

}  // namespace serindo
