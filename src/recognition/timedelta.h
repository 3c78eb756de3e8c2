#pragma once

// Korean time spans as the boss timetable shows them ("1일 4시간", "20분30초")
// and the appearance window they give from a scan time.
//
// The worker calls, for a text that is not "출현중":
//   is_korean_timedelta_format(text)        false: skip the boss
//   get_separated_timedelta_korean3(text)   absent: skip the boss (a number too large)
//   get_botam_datetime_range(scan, span)    absent: skip the boss (window beyond year 9999)
// and fills a counting-down record from the span's margin and the window.
//
// Digits are every decimal digit of any script, counted with its digit value
// (full-width "１" is 1); white space is every Unicode white-space character,
// line breaks included.
//
// Threads: any thread; no state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "recognition/local_datetime.h"
#include "shared/const_data.h"

namespace serindo {

// Texts longer than this (in UTF-8 bytes) are never a time span the timetable
// can show: the format check rejects them and the split reads them as
// unreadable. The bound keeps the matching time and memory small.
inline constexpr std::size_t kMaxTimedeltaTextBytes = 4096;

// A split time span: non-negative numbers, and the margin text or absent when
// the text named no unit.
struct KoreanTimedelta {
  std::int64_t days = 0;
  std::int64_t hours = 0;
  std::int64_t minutes = 0;
  std::int64_t seconds = 0;
  std::optional<std::string> error_margin;
  bool operator==(const KoreanTimedelta&) const = default;
};

// The appearance window as two date-time texts "%Y-%m-%d %H:%M:%S".
struct BotamDatetimeRange {
  std::string from;
  std::string to;
  bool operator==(const BotamDatetimeRange&) const = default;
};

// True when the whole text (UTF-8) has the form of a Korean time span: an
// optional day, hour, minute and second part in that order, each digits
// directly followed by "일", "시간", "분" or "초"; white space may stand between
// the parts, before the first part unless it is a day part, and after the last
// part unless it is a second part; nothing else anywhere. The empty text
// passes. Invalid UTF-8 never passes.
bool is_korean_timedelta_format(std::string_view timedelta_str);

// Splits any text: every occurrence of digits directly followed by a unit word
// sets that unit (a later one overwrites an earlier one); the margin is the
// smallest unit seen. Zeros and an absent margin when no unit occurs. Absent
// when a number that ends up in the result does not fit 64 bits, or the text
// is longer than kMaxTimedeltaTextBytes.
std::optional<KoreanTimedelta> get_separated_timedelta_korean3(std::string_view timedelta_str);

// The window [scan + span, scan + span with one more of the margin's unit],
// naive wall-clock arithmetic (a day is 24 hours), the fraction of the scan
// time's second dropped. Absent when either end falls outside the years
// 1-9999. Throws std::invalid_argument for a margin that is none of the four
// margin texts.
std::optional<BotamDatetimeRange> get_botam_datetime_range(LocalDateTime scan_time, std::int64_t days,
                                                           std::int64_t hours, std::int64_t minutes,
                                                           std::int64_t seconds,
                                                           const std::optional<std::string>& error_margin);
std::optional<BotamDatetimeRange> get_botam_datetime_range(LocalDateTime scan_time, const KoreanTimedelta& span);

}  // namespace serindo
