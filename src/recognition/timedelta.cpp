#include "recognition/timedelta.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <array>
#include <limits>
#include <memory>
#include <stdexcept>

namespace serindo {
namespace {

namespace chr = std::chrono;

// The span's form. \d is every decimal digit (\p{Nd}) and \s every white-space
// character in ICU. The quantifiers are possessive: a digit run is always
// followed by a unit word (never a digit) and a white-space run by a digit or
// the end, so giving characters back can never make a match, and the
// possessive form matches the same texts in linear time instead of the
// polynomial backtracking of three adjacent white-space runs.
constexpr const char* kFormatPattern =
    "^(?<days>(\\d++)일)?\\s*+(?<hours>(\\d++)시간)?\\s*+(?<minutes>(\\d++)분)?\\s*+(?<seconds>(\\d++)초)?$";

// One unit: digits directly followed by a unit word. An occurrence can only
// start where a digit run starts (a run that fails at its start fails at every
// later digit of it too), so the look-behind skips those starts and the search
// stays linear on long digit runs.
constexpr const char* kUnitPattern = "(?<!\\d)(\\d++)(일|시간|분|초)";

// Compiled once; a RegexPattern is immutable and may be shared between
// threads, each call makes its own matcher.
const icu::RegexPattern& compiled(const char* pattern_utf8) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error{};
  icu::RegexPattern* p = icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern_utf8), 0, parse_error, status);
  if (U_FAILURE(status) || p == nullptr)
    throw std::logic_error(std::string("bad built-in pattern: ") + u_errorName(status));
  return *p;  // lives for the whole run
}

const icu::RegexPattern& format_pattern() {
  static const icu::RegexPattern& p = compiled(kFormatPattern);
  return p;
}

const icu::RegexPattern& unit_pattern() {
  static const icu::RegexPattern& p = compiled(kUnitPattern);
  return p;
}

icu::UnicodeString from_utf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// A unit of the span: its word and margin text, smallest unit last.
struct Unit {
  icu::UnicodeString word;
  const char* margin;
};

const std::array<Unit, 4>& units() {
  static const std::array<Unit, 4> u = {Unit{icu::UnicodeString::fromUTF8("일"), cERROR_MARGIN_DAY},
                                        Unit{icu::UnicodeString::fromUTF8("시간"), cERROR_MARGIN_HOUR},
                                        Unit{icu::UnicodeString::fromUTF8("분"), cERROR_MARGIN_MINUTE},
                                        Unit{icu::UnicodeString::fromUTF8("초"), cERROR_MARGIN_SECOND}};
  return u;
}

// The value of a run of decimal digits of any script; absent when it does not
// fit 64 bits.
std::optional<std::int64_t> digits_value(const icu::UnicodeString& digits) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (int32_t i = 0; i < digits.length();) {
    const UChar32 c = digits.char32At(i);
    i += U16_LENGTH(c);
    const int32_t d = u_charDigitValue(c);
    if (d < 0 || d > 9) return std::nullopt;  // \d matched only decimal digits
    if (value > (kMax - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

}  // namespace

bool is_korean_timedelta_format(std::string_view timedelta_str) {
  if (timedelta_str.size() > kMaxTimedeltaTextBytes) return false;
  const icu::UnicodeString text = from_utf8(timedelta_str);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(format_pattern().matcher(text, status));
  if (U_FAILURE(status)) return false;
  const bool whole = m->matches(status);
  return U_SUCCESS(status) && whole;
}

std::optional<KoreanTimedelta> get_separated_timedelta_korean3(std::string_view timedelta_str) {
  if (timedelta_str.size() > kMaxTimedeltaTextBytes) return std::nullopt;
  const icu::UnicodeString text = from_utf8(timedelta_str);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(unit_pattern().matcher(text, status));
  if (U_FAILURE(status)) return std::nullopt;

  // Per unit: seen or not, and its number (absent once it overflowed).
  std::array<bool, 4> seen{};
  std::array<std::optional<std::int64_t>, 4> number{0, 0, 0, 0};
  while (m->find(status)) {
    const icu::UnicodeString word = m->group(2, status);
    const icu::UnicodeString digits = m->group(1, status);
    if (U_FAILURE(status)) return std::nullopt;
    for (std::size_t u = 0; u < units().size(); ++u) {
      if (word == units()[u].word) {
        number[u] = digits_value(digits);  // a later occurrence overwrites
        seen[u] = true;
        break;
      }
    }
  }
  if (U_FAILURE(status)) return std::nullopt;

  KoreanTimedelta span;
  for (std::size_t u = 0; u < units().size(); ++u) {
    if (!number[u]) return std::nullopt;
    if (seen[u]) span.error_margin = units()[u].margin;  // smallest unit seen wins
  }
  span.days = *number[0];
  span.hours = *number[1];
  span.minutes = *number[2];
  span.seconds = *number[3];
  return span;
}

std::optional<BotamDatetimeRange> get_botam_datetime_range(LocalDateTime scan_time, std::int64_t days,
                                                           std::int64_t hours, std::int64_t minutes,
                                                           std::int64_t seconds,
                                                           const std::optional<std::string>& error_margin) {
  std::int64_t margin_seconds = 0;
  if (error_margin) {
    if (*error_margin == cERROR_MARGIN_DAY)
      margin_seconds = 86400;
    else if (*error_margin == cERROR_MARGIN_HOUR)
      margin_seconds = 3600;
    else if (*error_margin == cERROR_MARGIN_MINUTE)
      margin_seconds = 60;
    else if (*error_margin == cERROR_MARGIN_SECOND)
      margin_seconds = 1;
    else
      throw std::invalid_argument("unknown error margin \"" + *error_margin + "\"");
  }

  // No span longer than the whole date-time range can land inside it; checking
  // each number against that bound first keeps every sum below within 64 bits.
  constexpr std::int64_t kRange = (kMaxBotamDateTime - kMinBotamDateTime).count();
  const auto fits = [](std::int64_t v, std::int64_t unit) { return v >= -kRange / unit && v <= kRange / unit; };
  if (!fits(days, 86400) || !fits(hours, 3600) || !fits(minutes, 60) || !fits(seconds, 1)) return std::nullopt;
  const std::int64_t span = days * 86400 + hours * 3600 + minutes * 60 + seconds;

  const chr::local_seconds start = chr::floor<chr::seconds>(scan_time);
  const chr::local_seconds from = start + chr::seconds{span};
  const chr::local_seconds to = from + chr::seconds{margin_seconds};
  std::optional<std::string> from_text = format_botam_datetime(from);
  std::optional<std::string> to_text = format_botam_datetime(to);
  if (!from_text || !to_text) return std::nullopt;
  return BotamDatetimeRange{std::move(*from_text), std::move(*to_text)};
}

std::optional<BotamDatetimeRange> get_botam_datetime_range(LocalDateTime scan_time, const KoreanTimedelta& span) {
  return get_botam_datetime_range(scan_time, span.days, span.hours, span.minutes, span.seconds, span.error_margin);
}

}  // namespace serindo
