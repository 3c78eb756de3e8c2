#pragma once

// The local wall-clock date-time of a scan and the date-time text that the
// boss-time records carry ("%Y-%m-%d %H:%M:%S", always 19 characters).
//
// All arithmetic here is naive: a LocalDateTime is the wall-clock reading of
// the computer that runs the scan, with no time zone or daylight-saving rule.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace serindo {

// A local wall-clock reading, microsecond resolution.
// Threads: any thread; a plain value.
using LocalDateTime = std::chrono::local_time<std::chrono::microseconds>;

// The range a date-time text can express: 0001-01-01 00:00:00 to
// 9999-12-31 23:59:59 (the year always has four digits).
inline constexpr std::chrono::local_seconds kMinBotamDateTime =
    std::chrono::local_days{std::chrono::year{1} / std::chrono::January / 1};
inline constexpr std::chrono::local_seconds kMaxBotamDateTime =
    std::chrono::local_days{std::chrono::year{9999} / std::chrono::December / 31} + std::chrono::hours{23} +
    std::chrono::minutes{59} + std::chrono::seconds{59};

// The local wall-clock time now, read from the system clock and the
// computer's time-zone setting.
LocalDateTime local_now();

// Builds a LocalDateTime from calendar fields; absent when a field is out of
// its range (month 1-12, a day the month has, hour 0-23, minute and second
// 0-59, microsecond 0-999999) or the year is outside 1-9999.
std::optional<LocalDateTime> make_local_datetime(int year, int month, int day, int hour, int minute, int second,
                                                 int microsecond = 0);

// "%Y-%m-%d %H:%M:%S" with the fraction of the second dropped (not rounded).
// Absent when the time lies outside kMinBotamDateTime..kMaxBotamDateTime.
std::optional<std::string> format_botam_datetime(LocalDateTime t);

// Reads a date-time text back: exactly 19 characters in the format above,
// ASCII digits, a real calendar date. Absent for anything else.
std::optional<LocalDateTime> parse_botam_datetime(std::string_view text);

}  // namespace serindo
