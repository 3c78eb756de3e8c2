/*
 * Decides whether an entered code opens a guild's area and words the refusal. check_guild_access
 * tests the code's form before any request, asks the store and translates its verdict through
 * guild_check_of; judge_guild_access reaches the same translation from a guild already looked up,
 * comparing the code locally. guild_access_refusal then turns a check into the user's message.
 */
#include "ui/guild_access.h"

#include <utility>

#include "shared/const_data.h"
#include "store/ve_db.h"

namespace serindo {

GuildLookup look_up_guild(VeDB& db, const DiscordServerId& server_id) {
  StoreResult<GuildInfo> guild = db.get_odin_guild_info(server_id);
  if (guild.ok()) return {GuildLookup::Status::kFound, std::move(*guild), {}};
  if (guild.is_missing()) return {GuildLookup::Status::kMissing, {}, {}};
  return {GuildLookup::Status::kUnreachable, {}, guild.error()};
}

// Compares bytes, independent of locale: "12345" fails on its length, "12a456" at the letter, and
// full-width digits fail because they take several bytes each in UTF-8.
bool is_approval_code_form(const std::string& code) {
  if (code.size() != 6) return false;
  for (char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

GuildCheck guild_check_of(const GuildVerdict& verdict) {
  switch (verdict.check) {
    case GuildVerdict::Check::kOk:
      return {GuildAccess::kGranted, {}, 0};
    case GuildVerdict::Check::kWrongCode:
      return {GuildAccess::kCodeMismatch, {}, 0};
    case GuildVerdict::Check::kNoCode:
      return {GuildAccess::kNoApprovalCode, {}, 0};
    case GuildVerdict::Check::kUnknownGuild:
      return {GuildAccess::kNotRegistered, {}, 0};
    case GuildVerdict::Check::kThrottled:
      return {GuildAccess::kThrottled, {}, verdict.retry_after_seconds};
  }
  // Reached only by a value outside the enumeration, which is refused rather than granted.
  return {GuildAccess::kCodeMismatch, {}, 0};
}

// The status is tested first because guild is filled for kFound only; an empty GuildInfo must not
// be judged as if the store had returned it.
GuildAccess judge_guild_access(const GuildLookup& guild, const std::string& approval_code) {
  if (guild.status == GuildLookup::Status::kUnreachable) return GuildAccess::kStoreUnreachable;
  if (guild.status == GuildLookup::Status::kMissing) return GuildAccess::kNotRegistered;
  return guild_check_of({store::judge_approval_code(guild.guild, approval_code), 0}).access;
}

GuildCheck check_guild_access(VeDB& db, const DiscordServerId& server_id, const std::string& approval_code) {
  if (!is_approval_code_form(approval_code)) return {GuildAccess::kInvalidCode, {}, 0};
  const StoreResult<GuildVerdict> verdict = db.check_guild(server_id, approval_code);
  // Any result without a verdict ends here, a failed request as well as an unreachable store, and
  // keeps its error text for the message's second line.
  if (!verdict.ok()) return {GuildAccess::kStoreUnreachable, verdict.error(), 0};
  return guild_check_of(*verdict);
}

std::string throttled_text(int retry_after_seconds) {
  std::string text = cMSG_APPROVAL_CODE_THROTTLED;
  if (retry_after_seconds > 0) {
    // Whole minutes, rounded up; under a minute, seconds.
    text += "\n";
    // 59 stays in seconds, 60 gives (60 + 59) / 60 = 1 minute and 61 gives 2, so the wait shown is
    // never shorter than the real one.
    if (retry_after_seconds >= 60)
      text += std::to_string((retry_after_seconds + 59) / 60) + cMSG_RETRY_AFTER_MINUTES;
    else
      text += std::to_string(retry_after_seconds) + cMSG_RETRY_AFTER_SECONDS;
  }
  return text;
}

std::optional<Message> guild_access_refusal(const GuildCheck& check) {
  switch (check.access) {
    case GuildAccess::kGranted:
      return std::nullopt;
    case GuildAccess::kInvalidCode:
      return notice_message(cMSG_INVALID_APPROVAL_CODE);
    case GuildAccess::kNotRegistered:
      return notice_message(cMSG_REGISTER_GUILD_IN_DISCORD);
    case GuildAccess::kNoApprovalCode:
      return notice_message(cMSG_GET_APPROVAL_CODE_IN_DISCORD);
    case GuildAccess::kCodeMismatch:
      return notice_message(cMSG_NOT_MATCH_APPROVAL_CODE);
    case GuildAccess::kThrottled:
      return notice_message(throttled_text(check.retry_after_seconds));
    case GuildAccess::kStoreUnreachable:
      return error_message(with_cause(cMSG_GUILD_SERVER_UNREACHABLE, check.cause));
  }
  return std::nullopt;
}

}  // namespace serindo
