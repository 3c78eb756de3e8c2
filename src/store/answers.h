#pragma once

// The typed answers of the store's reads (VeDB): what the program takes from
// a guild document and from the version document. Made from the stored fields
// here, so no caller reads the store's values itself.
//
// Threads: any thread; plain values.

#include <optional>
#include <string>
#include <string_view>

#include "shared/value.h"

namespace serindo {

// A registered guild as its document "OdinGuild2/<id>" tells it.
struct GuildInfo {
  // "approvalCode", the code that the guild's bot issued.
  enum class Code {
    kNone,     // missing, null or an empty text: the guild has no code yet
    kText,     // approval_code holds it
    kNotText,  // something else (a number, a mapping): no entered code equals it
  };
  Code code = Code::kNone;
  std::string approval_code;  // kText only; never empty

  // The document's fields as one line of JSON for the log, "approvalCode"
  // left out: the guild's secret never reaches the log.
  std::string fields_for_log;

  bool operator==(const GuildInfo&) const = default;
};

// "Version" of "OdinVersionControl/velkaro": the newest released version.
struct AppVersion {
  double number = 0;  // compared with cMY_VERSION
  // As stored, for messages and the log: "2" for an integer, the shortest
  // form that reads back as the same number for a double ("1.95", "2.0").
  std::string text;

  bool operator==(const AppVersion&) const = default;
};

// Whether a server ID and an approval code let a scan write into the guild's
// area: the store's own answer (direct: the guild document compared with the
// code; relay: the relay's check, which also bounds guessing).
struct GuildVerdict {
  enum class Check {
    kOk,
    kWrongCode,     // the code is not the guild's (or the stored code is no text)
    kNoCode,        // the guild has no code issued yet
    kUnknownGuild,  // no guild document for this server ID
    kThrottled,     // too many wrong codes: every attempt refused for a while
  };
  Check check = Check::kOk;
  int retry_after_seconds = 0;  // kThrottled only: how long until attempts are taken again

  bool ok() const { return check == Check::kOk; }
  bool operator==(const GuildVerdict&) const = default;
};

// How a resend of kept records went (VeDB::resend_guild_interval_boss_time):
// how many records the store now holds as sent, and how many were left
// because their boss's document had changed since the scan (a newer reading
// of another member's, most likely).
struct ResendOutcome {
  int written = 0;
  int left_newer = 0;

  bool operator==(const ResendOutcome&) const = default;
};

// A write that the guild check guards: refused (the verdict is not ok, and
// nothing was written) or done, with what it did.
struct GuardedWrite {
  GuildVerdict verdict;
  ResendOutcome outcome;  // written = every record for a first delivery

  bool operator==(const GuardedWrite&) const = default;
};

namespace store {

// The verdict of a guild document on an entered code (of the right form):
// equal to the stored text, or why not.
GuildVerdict::Check judge_approval_code(const GuildInfo& guild, std::string_view approval_code);

// The guild of a document's fields (a mapping, as the store gives it).
GuildInfo guild_info_of(const Value& fields);

// The version of the stored "Version" value; absent when it is no number.
std::optional<AppVersion> app_version_of(const Value& version);

}  // namespace store
}  // namespace serindo
