#pragma once

// The relay's generated messages and stub (relay/relay.proto), included
// with the Windows headers' macros kept out of them, and the conversions the
// program's side needs: a boss-time record into its message, a status into
// the store's outcome.
//
// Pure functions; any thread.

#include <grpcpp/grpcpp.h>

#include <optional>
#include <string>
#include <vector>

#include "recognition/botam.h"
#include "recognition/chap_boss.h"
#include "store/answers.h"
#include "store/store_result.h"

// clang-format off
#include "store/hide_win32_macros.h"
#include "relay/relay.grpc.pb.h"
#include "store/restore_win32_macros.h"
// clang-format on

namespace serindo::relay {


// The message of one record, every field with the kind the program writes
// (the chapter values with the kind the catalogue gave them). Throws
// store::StoreError, naming the boss, for a text that is no UTF-8 or a
// chapter value the store cannot hold: nothing is sent then.
v1::BossTime boss_time_message(const BotamRecord& record);

// The verdict of an answer's check; absent for GUILD_CHECK_UNSPECIFIED or an
// unknown value (an answer that cannot be used).
std::optional<GuildVerdict> verdict_of(v1::GuildCheck check, int retry_after_seconds);

// A failed status as the store's outcome: NOT_FOUND missing, the failures
// that pass (store/retry.h) unreachable, every other failed; the description
// as the store's failures have it (store::describe_status).
template <typename T>
StoreResult<T> failure_of(const grpc::Status& status, const std::string& target);

}  // namespace serindo::relay
