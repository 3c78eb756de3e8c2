/*
 * Converts between the system clock, calendar fields and the 19-character record text. Reading a
 * text back ends in make_local_datetime, so parsed and directly built times pass the same calendar
 * checks. Formatting drops the fraction, so a round trip returns the time floored to its second.
 */
#include "recognition/local_datetime.h"

#include <cstdio>
#include <ctime>

namespace serindo {

namespace chr = std::chrono;

LocalDateTime local_now() {
  const auto now = chr::system_clock::now();
  // Calendar conversion works on whole seconds; the remainder is added back at the end, so
  // 12:00:05.25 becomes 12:00:05 plus 250000 microseconds.
  const auto whole = chr::floor<chr::seconds>(now);
  const std::time_t t = chr::system_clock::to_time_t(whole);
  std::tm tm{};
#ifdef _WIN32
  // The two platform variants take their arguments in opposite order; both fill the caller's own
  // tm instead of a shared buffer.
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 mean January 2024.
  const auto day = chr::local_days{chr::year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday};
  // tm_sec can read 60 during a leap second; the wall clock then shows :59.
  const int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  return day + chr::hours{tm.tm_hour} + chr::minutes{tm.tm_min} + chr::seconds{sec} +
         chr::duration_cast<chr::microseconds>(now - whole);
}

std::optional<LocalDateTime> make_local_datetime(int year, int month, int day, int hour, int minute, int second,
                                                 int microsecond) {
  // Checked as ints before the chrono types are built, since those do not keep out-of-range values
  // reliably.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
  if (microsecond < 0 || microsecond > 999999) return std::nullopt;
  const chr::year_month_day ymd{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                chr::day{static_cast<unsigned>(day)}};
  // Catches days the month lacks: 29 February passes for 2024 but not for 2023.
  if (!ymd.ok()) return std::nullopt;
  return chr::local_days{ymd} + chr::hours{hour} + chr::minutes{minute} + chr::seconds{second} +
         chr::microseconds{microsecond};
}

std::optional<std::string> format_botam_datetime(LocalDateTime t) {
  // Floor goes to the earlier second before 1970 too, where truncation would go forward. It also
  // lets 23:59:59.999999 on the last allowed day pass the check below.
  const auto secs = chr::floor<chr::seconds>(t);
  if (secs < kMinBotamDateTime || secs > kMaxBotamDateTime) return std::nullopt;
  const auto day = chr::floor<chr::days>(secs);
  const chr::year_month_day ymd{day};
  const chr::hh_mm_ss hms{secs - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return std::string(buf);
}

std::optional<LocalDateTime> parse_botam_datetime(std::string_view text) {
  // Positions of the separators in "YYYY-MM-DD HH:MM:SS".
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  auto field = [&](std::size_t pos, std::size_t len) -> int {
    int v = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
      // No digit run can give a negative value, so -1 safely marks a non-digit.
      if (text[i] < '0' || text[i] > '9') return -1;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  const int y = field(0, 4), mo = field(5, 2), d = field(8, 2), h = field(11, 2), mi = field(14, 2), s = field(17, 2);
  if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0) return std::nullopt;
  return make_local_datetime(y, mo, d, h, mi, s);
}

}  // namespace serindo
