#pragma once

// The typed answers of the store's reads (VeDB): what the program takes from
// a guild document and from the version document. Made from the stored fields
// here, so no caller reads the store's values itself.
//
// Threads: any thread; plain values.

#include <optional>
#include <string>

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

// How a resend of kept records went (VeDB::resend_guild_interval_boss_time):
// how many records the store now holds as sent, and how many were left
// because their boss's document had changed since the scan (a newer reading
// of another member's, most likely).
struct ResendOutcome {
  int written = 0;
  int left_newer = 0;

  bool operator==(const ResendOutcome&) const = default;
};

namespace store {

// The guild of a document's fields (a mapping, as the store gives it).
GuildInfo guild_info_of(const Value& fields);

// The version of the stored "Version" value; absent when it is no number.
std::optional<AppVersion> app_version_of(const Value& version);

}  // namespace store
}  // namespace serindo
