#pragma once

// The guild access check: a scan may write into a guild's area of the store
// only with the approval code that the guild's bot issued. Free of the
// toolkit: it runs wherever the store is used, and reports what the user is
// to be told instead of showing it.
//
// Threads: check_guild_access and look_up_guild run on the thread that uses
// the store object at the time; the rest is pure.

#include <optional>
#include <string>

#include "base/server_id.h"
#include "store/answers.h"
#include "ui/message.h"

namespace serindo {

class VeDB;

// A guild document as the store answered for one server ID.
struct GuildLookup {
  enum class Status {
    kFound,        // guild holds what its document tells
    kMissing,      // no such document: the guild is not registered
    kUnreachable,  // the store could not be asked
  };
  Status status = Status::kMissing;
  GuildInfo guild;  // kFound only
  // kUnreachable only: the store's failure ("UNAVAILABLE: ..."), which the
  // user is shown under the message.
  std::string error;
};

// Reads "OdinGuild2/<server_id>". A read that failed for another reason than
// a missing document counts as unreachable: the guild's registration cannot
// be read now, which says nothing about whether it exists.
GuildLookup look_up_guild(VeDB& db, const DiscordServerId& server_id);

// The outcome of the check; every value but kGranted refuses the scan.
enum class GuildAccess {
  kGranted,
  kInvalidCode,       // the entered code is not six digits; the store was not asked
  kNotRegistered,     // no guild document
  kNoApprovalCode,    // the document's "approvalCode" is missing, null or empty
  kCodeMismatch,      // the entered code differs from the stored one (or that is no text)
  kThrottled,         // too many wrong codes lately: every attempt is refused for a while (relay)
  kStoreUnreachable,  // the store could not be asked
};

// Exactly six characters, each a digit 0 to 9 (the caller trims).
bool is_approval_code_form(const std::string& code);

// The check on a guild already looked up, for a code of the right form.
GuildAccess judge_guild_access(const GuildLookup& guild, const std::string& approval_code);

// The check's outcome, with the store's failure when it could not be asked.
struct GuildCheck {
  GuildAccess access = GuildAccess::kGranted;
  std::string cause;            // kStoreUnreachable only: the store's failure
  int retry_after_seconds = 0;  // kThrottled only: how long until attempts are taken again
};

// What the store's verdict means for the scan.
GuildCheck guild_check_of(const GuildVerdict& verdict);

// The whole check: the code's form, then the store's check of the code
// (VeDB::check_guild: the guild document and its code, or the relay's check).
GuildCheck check_guild_access(VeDB& db, const DiscordServerId& server_id, const std::string& approval_code);

// The refusal after too many wrong codes, with when to try again (none for 0).
std::string throttled_text(int retry_after_seconds);

// What the user is told when the check refuses; absent for kGranted. A store
// that could not be asked is an error box whose second line is the cause.
std::optional<Message> guild_access_refusal(const GuildCheck& check);

}  // namespace serindo
