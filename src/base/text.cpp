#include "base/text.h"

#include <unicode/utf8.h>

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

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // A sequence is at most four bytes: back off at most three, so a run of
  // stray continuation bytes (not UTF-8) still keeps its start.
  std::size_t cut = max_bytes;
  while (cut > 0 && max_bytes - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string percent_encode(std::string_view text, std::string_view also_keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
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
