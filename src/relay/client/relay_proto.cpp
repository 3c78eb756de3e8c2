/*
 * Translates between the program's store types and the relay's protobuf messages. Outgoing, a boss
 * record becomes a v1::BossTime; incoming, a guild check becomes a GuildVerdict and a failed gRPC
 * status becomes a StoreResult. The functions share no state, and what they cannot translate is
 * reported to the caller by an exception or an empty optional.
 */
#include "relay/client/relay_proto.h"

#include "shared/const_key.h"
#include "shared/value.h"
#include "store/boss_time_batch.h"
#include "store/firestore_client.h"

namespace serindo::relay {

v1::BossTime boss_time_message(const BotamRecord& record) {
  // The same fields the direct batch would write, made by the same code, so
  // both ways refuse the same records and send the same values.
  const std::string where = "bossName " + Value(record.boss_name).dump(-1, ' ', false, Value::error_handler_t::replace);
  store::StoreFields fields = store::boss_time_fields(record, where);
  v1::BossTime message;
  // Taken by non-const reference so that the chapter values can be moved out whole, keeping their
  // kind. A field whose name matches no branch is dropped without notice, so a new field in
  // boss_time_fields needs a branch here.
  for (auto& [name, value] : fields) {
    if (name == kFM_DATETIME) {
      message.set_fm_date_time(value.string_value());
    } else if (name == kFM_DATETIME_TO) {
      message.set_fm_date_time_to(value.string_value());
    } else if (name == kERROR_MARGIN) {
      // A margin of another kind stays unset in the message; string_value() would read it as an
      // empty text.
      if (value.value_type_case() == google::firestore::v1::Value::kStringValue)
        message.set_error_margin(value.string_value());
    } else if (name == kBOSS_NAME) {
      message.set_boss_name(value.string_value());
    } else if (name == kCHAP_NO) {
      *message.mutable_chap_number() = std::move(value);
    } else if (name == kCHAP_NAME) {
      message.set_chap_name(value.string_value());
    } else if (name == kCHAP_ALIAS) {
      *message.mutable_chap_alias() = std::move(value);
    } else if (name == kBOSS_BLESSED) {
      message.set_blessed(value.boolean_value());
    }
  }
  return message;
}

// GUILD_CHECK_REGISTERED also ends in the default branch: it answers a registration-only question
// and says nothing about a code.
std::optional<GuildVerdict> verdict_of(v1::GuildCheck check, int retry_after_seconds) {
  switch (check) {
    case v1::GUILD_CHECK_OK:
      return GuildVerdict{GuildVerdict::Check::kOk, 0};
    case v1::GUILD_CHECK_WRONG_CODE:
      return GuildVerdict{GuildVerdict::Check::kWrongCode, 0};
    case v1::GUILD_CHECK_NO_CODE:
      return GuildVerdict{GuildVerdict::Check::kNoCode, 0};
    case v1::GUILD_CHECK_UNKNOWN_GUILD:
      return GuildVerdict{GuildVerdict::Check::kUnknownGuild, 0};
    case v1::GUILD_CHECK_THROTTLED:
      // A negative wait counts as none: -5 becomes 0, 30 stays 30.
      return GuildVerdict{GuildVerdict::Check::kThrottled, retry_after_seconds > 0 ? retry_after_seconds : 0};
    default:
      return std::nullopt;
  }
}

template <typename T>
StoreResult<T> failure_of(const grpc::Status& status, const std::string& target) {
  // Tested first because a missing result carries no description; callers for whom NOT_FOUND is a
  // failure build the text themselves.
  if (status.error_code() == grpc::StatusCode::NOT_FOUND) return StoreResult<T>::missing();
  const std::string description = store::describe_status(status, target);
  if (store::is_retryable(status.error_code())) return StoreResult<T>::unreachable(description);
  return StoreResult<T>::failed(description);
}

// The template's body is visible only in this file, so a further result type needs its own line
// here or the program does not link.
template StoreResult<GuildInfo> failure_of(const grpc::Status&, const std::string&);
template StoreResult<GuildVerdict> failure_of(const grpc::Status&, const std::string&);
template StoreResult<AppVersion> failure_of(const grpc::Status&, const std::string&);
template StoreResult<ChapterCatalogue> failure_of(const grpc::Status&, const std::string&);
template StoreResult<GuardedWrite> failure_of(const grpc::Status&, const std::string&);

}  // namespace serindo::relay
