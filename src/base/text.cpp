/*
 * Trims, checks, counts, cuts, escapes and percent-encodes byte strings, keeping no state between
 * calls. Counting, the control-character test and escaping share one walk, for_each_character,
 * which decodes with ICU and hands characters or single bad bytes to a callback, so the three
 * agree on where a character starts. Trimming, prefix cutting, the digit check and
 * percent-encoding look at raw bytes instead and accept ill-formed UTF-8.
 */
#include "base/text.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace serindo {

std::string trim(std::string_view text) {
  auto is_space_at = [&](size_t i, size_t& len) -> bool {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      len = 1;
      return true;
    }
    auto starts = [&](std::string_view s) { return text.substr(i, s.size()) == s; };
    if (starts("\xC2\xA0")) {
      len = 2;
      return true;
    }
    if (starts("\xE3\x80\x80") || starts("\xEF\xBB\xBF")) {
      len = 3;
      return true;
    }
    return false;
  };
  size_t begin = 0, len = 0;
  while (begin < text.size() && is_space_at(begin, len)) begin += len;
  size_t end = text.size();
  while (end > begin) {
    bool found = false;
    for (size_t l : {1u, 2u, 3u}) {
      // Going backwards the blank's length is unknown, so 1, 2 and 3 bytes are tried, and len == l
      // demands that the blank ends exactly at end. In "a b", l = 2 finds the space but len is 1,
      // so "b" stays. The first test keeps end - l from passing begin.
      if (end >= begin + l && is_space_at(end - l, len) && len == l) {
        end -= l;
        found = true;
        break;
      }
    }
    if (!found) break;
  }
  return std::string(text.substr(begin, end - begin));
}

bool is_valid_utf8(std::string_view text) {
  // ICU's U8_NEXT yields a negative code point for every ill-formed sequence
  // (overlong forms and surrogates included).
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  if (length > INT32_MAX) return false;
  const std::int32_t n = static_cast<std::int32_t>(length);
  std::int32_t i = 0;
  while (i < n) {
    UChar32 c = 0;
    U8_NEXT(s, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

namespace {

// Besides the separators this covers the invisible direction marks, embeddings and isolates, which
// can reorder the text around them on display.
bool is_control(UChar32 c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E ||
         c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Calls f(start, length, c) for each character; c < 0 for each byte of an
// ill-formed sequence (then length is 1).
template <class F>
void for_each_character(std::string_view text, F f) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t base = 0;
  while (base < text.size()) {
    // U8_NEXT works on 32-bit offsets: walk a long text in pieces, each
    // ending only at a character boundary unless it is the last.
    std::size_t piece = std::min<std::size_t>(text.size() - base, 1u << 30);
    // s[base + piece] is the first byte after the piece; while it is a continuation byte, the cut
    // would split a character. The size test also keeps this read inside the text.
    if (base + piece < text.size())
      while (piece > 0 && (s[base + piece] & 0xC0) == 0x80) --piece;
    // Backing off through nothing but continuation bytes ends at 0, which would loop forever; the
    // full piece is taken instead.
    if (piece == 0) piece = std::min<std::size_t>(text.size() - base, 1u << 30);
    const std::int32_t n = static_cast<std::int32_t>(piece);
    std::int32_t i = 0;
    while (i < n) {
      const std::int32_t start = i;
      UChar32 c = 0;
      U8_NEXT(s + base, i, n, c);
      if (c < 0) {
        // U8_NEXT can consume several bytes for one error: E3 80 before "a" advances i by two,
        // giving two calls of length 1.
        for (std::int32_t b = start; b < i; ++b) f(base + static_cast<std::size_t>(b), 1, -1);
      } else {
        f(base + static_cast<std::size_t>(start), static_cast<std::size_t>(i - start), c);
      }
    }
    base += piece;
  }
}

}  // namespace

std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for_each_character(text, [&](std::size_t, std::size_t, UChar32) { ++n; });
  return n;
}

bool has_control_character(std::string_view text) {
  bool found = false;
  // The c >= 0 test matters: -1 for a bad byte would otherwise pass is_control's c < 0x20.
  for_each_character(text, [&](std::size_t, std::size_t, UChar32 c) { found = found || (c >= 0 && is_control(c)); });
  return found;
}

std::string escape_control_characters(std::string_view text) {
  // Most lines hold nothing to escape: return them as they are.
  bool plain = true;
  for (unsigned char b : text)
    if (b < 0x20 || b >= 0x7F) {
      plain = false;
      break;
    }
  if (plain) return std::string(text);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 8);
  for_each_character(text, [&](std::size_t start, std::size_t length, UChar32 c) {
    if (c < 0) {
      const auto b = static_cast<unsigned char>(text[start]);
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else if (!is_control(c)) {
      out.append(text, start, length);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x80) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += "\\u";
      // Four digits are enough, since is_control accepts nothing above U+2069; U+0085 gives 0, 0,
      // 8, 5.
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 15];
    }
  });
  return out;
}

// The result is a view into the caller's bytes, so it must not outlive them. text[cut] is the
// first byte left out: with the three bytes EA B0 80 and max_bytes 2, cut goes from 2 to 0 and the
// result is empty.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // A sequence is at most four bytes: back off at most three, so a run of
  // stray continuation bytes (not UTF-8) still keeps its start.
  std::size_t cut = max_bytes;
  while (cut > 0 && max_bytes - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

bool is_digits(std::string_view text) {
  // Without this the loop would find nothing wrong in an empty text and return true.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string percent_encode(std::string_view text, std::string_view also_keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up. Encoding goes byte by
  // byte: C3 A9 becomes "%C3%A9".
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~' || also_keep.find(static_cast<char>(c)) != std::string_view::npos;
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace serindo
