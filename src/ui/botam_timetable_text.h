#pragma once

// The plain-text timetable that the delivery puts on the clipboard when the
// send box is off.

#include <chrono>
#include <string>
#include <vector>

#include "shared/value.h"

namespace serindo {

// Sorts `botam_list` in place, stably, by the text of each record's
// "fmDateTime", and returns one line per record, each ending in a single line
// feed: "출현중 혹은 지나감 - <chapName>" for a record whose time is at or
// before `now` (local time), else "<fmDateTime> : <bossName> - <chapName>".
// Empty for an empty list. GUI thread (the delivery), or any thread for a list
// that it owns.
std::string botam_timetable_text(std::vector<Value>& botam_list, std::chrono::system_clock::time_point now);

}  // namespace serindo
