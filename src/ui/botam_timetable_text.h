#pragma once

// The plain-text timetable that the delivery puts on the clipboard when the
// send box is off.

#include <string>
#include <vector>

#include "recognition/botam.h"
#include "recognition/local_datetime.h"

namespace serindo {

// Sorts `botam_list` in place, stably, by the text of each record's
// "fmDateTime", and returns one line per record, each ending in a single line
// feed: "출현중 혹은 지나감 - <chapName>" for a record whose time is at or
// before `now` (both local wall-clock readings; a fraction of a second of
// `now` does not count), else "<fmDateTime> : <bossName> - <chapName>".
// Empty for an empty list. GUI thread (the delivery), or any thread for a list
// that it owns.
std::string botam_timetable_text(std::vector<BotamRecord>& botam_list, LocalDateTime now);

}  // namespace serindo
