#pragma once

// The delivery of one scan's boss-time records: into the guild's area of the
// store, or as a plain-text timetable onto the clipboard. Each way returns
// the message that tells the user how it went; the caller shows it.

#include <string>
#include <vector>

#include "recognition/botam.h"
#include "ui/message.h"

namespace serindo {

class VeDB;

// The store way, in order: the server ID's form, the guild access check with
// the approval code, then one all-or-nothing batch of the records. Any
// refusal drops the records. Free of the toolkit: runs on the thread that
// uses the store object at the time. Both texts trimmed by the caller.
Message deliver_to_store(VeDB& db, const std::string& server_id_text, const std::string& approval_code,
                         std::vector<BotamRecord> botam_list);

// The clipboard way: copy_boss_time_string_to_clipboard, then the copied
// notice, or an error box when the clipboard could not be opened. GUI thread.
Message deliver_to_clipboard(std::vector<BotamRecord>& botam_list);

// Sorts the records by "fmDateTime" (stable, in place) and puts the text
// timetable on the clipboard; an empty list leaves the clipboard alone.
// False only when the clipboard could not be opened. GUI thread.
bool copy_boss_time_string_to_clipboard(std::vector<BotamRecord>& botam_list);

}  // namespace serindo
