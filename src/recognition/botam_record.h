#pragma once

// The boss-time record (botam): what a scan reports for one boss. Its keys,
// their order and value formats are what the guild's bot reads from the store.
//
//   counting-down  fmDateTime, fmDateTimeTo, errorMargin, bossName, chapNumber, chapName, chapAlias
//   appearing-now  the same seven, then blessed
//
// The chapter values are copied from the chapter entry unchanged, keeping
// their kind (an integer stays an integer, a double a double). A record refers
// to nothing else; building one touches no shared state (any thread).

#include <optional>
#include <string>

#include "recognition/local_datetime.h"
#include "recognition/timedelta.h"
#include "shared/value.h"

namespace serindo {

// A boss that is still to appear: the window from get_botam_datetime_range and
// the margin of the split span; an absent margin is stored as null (the key is
// always there).
Value make_counting_down_botam(const BotamDatetimeRange& window, const std::optional<std::string>& error_margin,
                               const std::string& boss_name, const Value& chap_no, const Value& chap_name,
                               const Value& chap_alias);

// A boss that is present now ("출현중"): both times are the scan time, the
// margin is "second". Throws std::out_of_range when the scan time cannot be
// written as a date-time text (outside the years 1-9999).
Value make_appearing_now_botam(LocalDateTime scan_time, const std::string& boss_name, const Value& chap_no,
                               const Value& chap_name, const Value& chap_alias, bool blessed);

// The whole path for a cleaned remaining-time text that is not "출현중":
// format check, split and window from the scan time. Absent when the text is
// not a time span the record can hold (the worker then skips the boss).
std::optional<Value> make_counting_down_botam_from_text(const std::string& cleaned_text, LocalDateTime scan_time,
                                                        const std::string& boss_name, const Value& chap_no,
                                                        const Value& chap_name, const Value& chap_alias);

}  // namespace serindo
