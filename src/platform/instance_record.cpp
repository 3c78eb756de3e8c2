/*
 * Formats and parses the holder's process id, accepting nothing but the formatter's own form plus
 * trailing NULs.
 */
#include <charconv>

#include "platform/instance_lock.h"

namespace serindo::platform {

std::string format_instance_record(std::uint32_t pid) { return std::to_string(pid) + "\n"; }

std::uint32_t parse_instance_record(std::string_view text, std::string& why) {
  const std::size_t used = text.find('\0');
  const std::string_view rest = used == std::string_view::npos ? std::string_view{} : text.substr(used);
  // An area of NULs alone passes here and counts as empty below.
  if (rest.find_first_not_of('\0') != std::string_view::npos) {
    why = "the record holds text after a NUL";
    return 0;
  }
  text = text.substr(0, used);
  if (text.empty()) {
    why = "no record yet";
    return 0;
  }
  // Without the line end, "12" could be the start of "1234\n".
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) {
    why = "the record is cut short";
    return 0;
  }
  const std::string_view digits = text.substr(0, end);
  std::uint32_t pid = 0;
  const auto [stop, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // from_chars accepts leading zeros and stops quietly at a non-digit, so "012\n" and "12x\n" need
  // their own tests; "4294967296\n" overflows and sets ec.
  if (end + 1 != text.size() || digits.empty() || ec != std::errc{} || stop != digits.data() + digits.size() ||
      pid == 0 || digits.front() == '0') {
    why = "the record is not a process id";
    return 0;
  }
  return pid;
}

}  // namespace serindo::platform
