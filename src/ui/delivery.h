#pragma once

// The delivery of one scan's boss-time records: into the guild's area of the
// store, or as a plain-text timetable onto the clipboard. Each way returns
// the message that tells the user how it went; the caller shows it.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "recognition/botam.h"
#include "store/answers.h"
#include "ui/message.h"

namespace serindo {

class VeDB;

// How a delivery to the store went: what the user is told, and whether the
// records are worth sending again (the store could not be reached or could
// not take them now; a refusal, of the guild check or of the batch, would
// come back the same).
struct StoreDelivery {
  Message message;
  bool sent = false;  // the records are in the guild's area
  bool worth_resending = false;
};

// The store way, in order: the server ID's form, the guild access check with
// the approval code, then one all-or-nothing batch of the records. A failure
// of the store is an error box with its cause as the second line. Free of the
// toolkit: runs on the thread that uses the store object at the time. Both
// texts trimmed by the caller. Kept records sent again name the time their
// scan began (resend_of_scan): a boss whose document changed since is left
// as it is, and the notice says how many were.
StoreDelivery deliver_to_store(VeDB& db, const std::string& server_id_text, const std::string& approval_code,
                               const std::vector<BotamRecord>& botam_list,
                               std::optional<std::chrono::system_clock::time_point> resend_of_scan = std::nullopt);

// The notice of a resend that arrived: sent, and how many bosses were left
// because newer readings were there.
Message resent_message(const ResendOutcome& outcome);

// The clipboard way: copy_boss_time_string_to_clipboard, then the copied
// notice, or an error box when the clipboard could not be opened. GUI thread.
Message deliver_to_clipboard(std::vector<BotamRecord>& botam_list);

// Sorts the records by "fmDateTime" (stable, in place) and puts the text
// timetable on the clipboard; an empty list leaves the clipboard alone.
// False only when the clipboard could not be opened. GUI thread.
bool copy_boss_time_string_to_clipboard(std::vector<BotamRecord>& botam_list);

}  // namespace serindo
