/*
 * Decides whether an entered approval code opens a guild's area of the store. The code's form is
 * checked first, then the guild document is read and its code compared, and the result is mapped
 * to a message for the user. The judging and the mapping work on values alone; only the lookup
 * touches the store.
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

bool is_approval_code_form(const std::string& code) {
  if (code.size() != 6) return false;
  // Compared by character range, so "12345a" and "+12345" are refused whatever the locale.
  for (char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

GuildAccess judge_guild_access(const GuildLookup& guild, const std::string& approval_code) {
  // The two failed lookups go first because the guild info is filled only for a found document.
  if (guild.status == GuildLookup::Status::kUnreachable) return GuildAccess::kStoreUnreachable;
  if (guild.status == GuildLookup::Status::kMissing) return GuildAccess::kNotRegistered;
  switch (guild.guild.code) {
    case GuildInfo::Code::kNone:
      return GuildAccess::kNoApprovalCode;
    case GuildInfo::Code::kNotText:
      return GuildAccess::kCodeMismatch;  // a stored code that is no text never equals
    case GuildInfo::Code::kText:
      break;
  }
  // Compared as text, so leading zeros count: "012345" matches only a stored "012345".
  return guild.guild.approval_code == approval_code ? GuildAccess::kGranted : GuildAccess::kCodeMismatch;
}

GuildCheck check_guild_access(VeDB& db, const DiscordServerId& server_id, const std::string& approval_code) {
  // A malformed code returns before the lookup and costs no store request.
  if (!is_approval_code_form(approval_code)) return {GuildAccess::kInvalidCode, {}};
  GuildLookup guild = look_up_guild(db, server_id);
  // Moving the error out is fine here, as the judgement never reads it; it is empty unless the
  // store was unreachable.
  return {judge_guild_access(guild, approval_code), std::move(guild.error)};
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
    case GuildAccess::kStoreUnreachable:
      return error_message(with_cause(cMSG_GUILD_SERVER_UNREACHABLE, check.cause));
  }
  // Reached only by a value outside the enumeration, as each named case returns above.
  return std::nullopt;
}

}  // namespace serindo
