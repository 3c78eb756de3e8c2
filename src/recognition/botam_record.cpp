/*
 * Turns one boss reading into a record whose from and to texts bound its appearance. Both builders
 * end in make_record, which copies the chapter values; the appearing-now path then also sets
 * blessed. The countdown path runs format check, split and window in that order and gives up at
 * the first absent result.
 */
#include "recognition/botam_record.h"

#include <stdexcept>

#include "recognition/timedelta.h"
#include "shared/const_data.h"

namespace serindo {
namespace {

BotamRecord make_record(std::string from, std::string to, std::optional<std::string> error_margin,
                        const std::string& boss_name, const ChapterEntry& chapter) {
  return BotamRecord{std::move(from), std::move(to), std::move(error_margin), boss_name,
                     chapter.number,  chapter.name,  chapter.alias,           std::nullopt};
}

}  // namespace

BotamRecord make_appearing_now_botam(LocalDateTime scan_time, const std::string& boss_name, const ChapterEntry& chapter,
                                     bool blessed) {
  std::optional<std::string> now = format_botam_datetime(scan_time);
  if (!now) throw std::out_of_range("scan time outside the years 1-9999");
  BotamRecord r = make_record(*now, *now, std::string(cERROR_MARGIN_SECOND), boss_name, chapter);
  r.blessed = blessed;
  return r;
}

std::optional<BotamRecord> make_counting_down_botam_from_text(const std::string& cleaned_text, LocalDateTime scan_time,
                                                              const std::string& boss_name,
                                                              const ChapterEntry& chapter) {
  // The splitter searches for units anywhere, so without this whole-text check "x3분" would pass as
  // three minutes.
  if (!is_korean_timedelta_format(cleaned_text)) return std::nullopt;
  // A span too large for the calendar reads like a text that is no time.
  std::optional<KoreanTimedelta> span = get_separated_timedelta_korean3(cleaned_text);
  if (!span) return std::nullopt;
  // An empty text gets this far with all numbers 0 and no margin, which makes from and to the same
  // second.
  std::optional<BotamDatetimeRange> window = get_botam_datetime_range(scan_time, *span);
  if (!window) return std::nullopt;
  return make_record(std::move(window->from), std::move(window->to), std::move(span->error_margin), boss_name, chapter);
}

}  // namespace serindo
