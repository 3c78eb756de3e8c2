#include "ui/botam_timetable_text.h"

#include <algorithm>
#include <ctime>
#include <optional>

#include "shared/const_data.h"
#include "shared/const_key.h"

namespace serindo {
namespace {

std::string text_of(const Value& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// A date-time text "%Y-%m-%d %H:%M:%S" as local time; absent when the text
// does not have that form.
std::optional<std::time_t> parse_local(const std::string& text) {
  std::tm tm{};
  char tail = 0;
  if (text.size() != 19 || std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                                       &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &tail) != 6)
    return std::nullopt;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return t;
}

}  // namespace

std::string botam_timetable_text(std::vector<Value>& botam_list, std::chrono::system_clock::time_point now) {
  std::stable_sort(botam_list.begin(), botam_list.end(),
                   [](const Value& a, const Value& b) { return text_of(a, kFM_DATETIME) < text_of(b, kFM_DATETIME); });
  const std::time_t now_t = std::chrono::system_clock::to_time_t(now);
  std::string out;
  for (const Value& record : botam_list) {
    const std::string when = text_of(record, kFM_DATETIME);
    const std::optional<std::time_t> t = parse_local(when);
    if (t && *t <= now_t) {
      out += cCLIPBOARD_PASSED_PREFIX + text_of(record, kCHAP_NAME) + "\n";
    } else {
      out += when + " : " + text_of(record, kBOSS_NAME) + " - " + text_of(record, kCHAP_NAME) + "\n";
    }
  }
  return out;
}

}  // namespace serindo
