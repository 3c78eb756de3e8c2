#pragma once

// The span expressions in their plain backtracking form, for checking that the
// production matcher (possessive quantifiers, a look-behind) accepts and
// splits exactly the same texts. Only for short texts: the plain format
// expression backtracks polynomially on long white-space runs.

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "recognition/timedelta.h"

namespace serindo::testsupport {

inline const icu::RegexPattern& literal_pattern(bool format) {
  auto compile = [](const char* p) {
    UErrorCode st = U_ZERO_ERROR;
    UParseError pe{};
    return icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(p), 0, pe, st);
  };
  static const icu::RegexPattern* f =
      compile("^(?<days>(\\d+)일)?\\s*(?<hours>(\\d+)시간)?\\s*(?<minutes>(\\d+)분)?\\s*(?<seconds>(\\d+)초)?$");
  static const icu::RegexPattern* s = compile("(\\d+)(일|시간|분|초)");
  return format ? *f : *s;
}

inline icu::UnicodeString utf16(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

inline bool literal_format_match(std::string_view text) {
  const icu::UnicodeString u = utf16(text);
  UErrorCode st = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(literal_pattern(true).matcher(u, st));
  return m->matches(st) && U_SUCCESS(st);
}

// Split by the plain expression, numbers as the production code reads them.
inline std::optional<KoreanTimedelta> literal_split(std::string_view text) {
  const icu::UnicodeString u = utf16(text);
  UErrorCode st = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(literal_pattern(false).matcher(u, st));
  const std::array<icu::UnicodeString, 4> words = {
      icu::UnicodeString::fromUTF8("일"), icu::UnicodeString::fromUTF8("시간"), icu::UnicodeString::fromUTF8("분"),
      icu::UnicodeString::fromUTF8("초")};
  const std::array<const char*, 4> margins = {"day", "hour", "minute", "second"};
  std::array<std::optional<std::int64_t>, 4> n{0, 0, 0, 0};
  std::array<bool, 4> seen{};
  while (m->find(st)) {
    const icu::UnicodeString d = m->group(1, st), w = m->group(2, st);
    std::optional<std::int64_t> v = 0;
    for (int32_t i = 0; i < d.length(); i += U16_LENGTH(d.char32At(i))) {
      const int dv = u_charDigitValue(d.char32At(i));
      if (!v || *v > (std::numeric_limits<std::int64_t>::max() - dv) / 10)
        v.reset();
      else
        v = *v * 10 + dv;
    }
    for (int k = 0; k < 4; ++k)
      if (w == words[k]) n[k] = v, seen[k] = true;
  }
  KoreanTimedelta r;
  for (int k = 0; k < 4; ++k) {
    if (!n[k]) return std::nullopt;
    if (seen[k]) r.error_margin = margins[k];
  }
  r.days = *n[0], r.hours = *n[1], r.minutes = *n[2], r.seconds = *n[3];
  return r;
}

}  // namespace serindo::testsupport
