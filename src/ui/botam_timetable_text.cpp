/*
 * Turns boss-time records into the lines of a text timetable, sorting the caller's list on the
 * way.
 */
#include "ui/botam_timetable_text.h"

#include <algorithm>
#include <optional>

#include "shared/const_data.h"

namespace serindo {

std::string botam_timetable_text(std::vector<BotamRecord>& botam_list, LocalDateTime now) {
  std::stable_sort(botam_list.begin(), botam_list.end(),
                   [](const BotamRecord& a, const BotamRecord& b) { return a.fm_datetime < b.fm_datetime; });
  const auto now_s = std::chrono::floor<std::chrono::seconds>(now);
  std::string out;
  for (const BotamRecord& record : botam_list) {
    const std::optional<LocalDateTime> t = parse_botam_datetime(record.fm_datetime);
    // A time that does not parse fails this test too, so its record takes the other line with its
    // text as it stands.
    if (t && *t <= now_s) {
      out += cCLIPBOARD_PASSED_PREFIX + record.chap_name + "\n";
    } else {
      out += record.fm_datetime + " : " + record.boss_name + " - " + record.chap_name + "\n";
    }
  }
  return out;
}

}  // namespace serindo
