#pragma once

// Building boss-time records (recognition/botam.h) from what a scan read. The
// chapter values come from the chapter entry unchanged, keeping their kind (an
// integer stays an integer, a double a double).
//
// Threads: any thread; building one touches no shared state.

#include <optional>
#include <string>

#include "recognition/botam.h"
#include "recognition/chap_boss.h"
#include "recognition/local_datetime.h"

namespace serindo {

// A boss that is present now ("출현중"): both times are the scan time, the
// margin is "second", and blessed as the blessed check found it. Throws
// std::out_of_range when the scan time cannot be written as a date-time text
// (outside the years 1-9999).
BotamRecord make_appearing_now_botam(LocalDateTime scan_time, const std::string& boss_name, const ChapterEntry& chapter,
                                     bool blessed);

// A boss that is still to appear, from its cleaned remaining-time text (not
// "출현중"): format check, split, and the appearance window from the scan
// time; the margin of the split span, absent when the text named no unit.
// Absent when the text is not a time span the record can hold (the worker then
// skips the boss).
std::optional<BotamRecord> make_counting_down_botam_from_text(const std::string& cleaned_text, LocalDateTime scan_time,
                                                              const std::string& boss_name,
                                                              const ChapterEntry& chapter);

}  // namespace serindo
