#include "ui/botam_timetable_text.h"

#include <algorithm>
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

}  // namespace

std::string botam_timetable_text(std::vector<Value>& botam_list, LocalDateTime now) {
  std::stable_sort(botam_list.begin(), botam_list.end(),
                   [](const Value& a, const Value& b) { return text_of(a, kFM_DATETIME) < text_of(b, kFM_DATETIME); });
  const auto now_s = std::chrono::floor<std::chrono::seconds>(now);
  std::string out;
  for (const Value& record : botam_list) {
    const std::string when = text_of(record, kFM_DATETIME);
    const std::optional<LocalDateTime> t = parse_botam_datetime(when);
    if (t && *t <= now_s) {
      out += cCLIPBOARD_PASSED_PREFIX + text_of(record, kCHAP_NAME) + "\n";
    } else {
      out += when + " : " + text_of(record, kBOSS_NAME) + " - " + text_of(record, kCHAP_NAME) + "\n";
    }
  }
  return out;
}

}  // namespace serindo
