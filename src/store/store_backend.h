#pragma once

// Where VeDB's requests go when they do not go to Firestore directly: a
// server of the deployment that holds the store's key and checks the guild's
// approval code itself (the relay, src/relay). VeDB stays the program's one
// gateway; the window does not know which way its requests travel.
//
// Every operation answers as VeDB's of the same name does (store/ve_db.h):
// a StoreResult, ok with its value, missing, unreachable (after the
// repetitions of store/retry.h) or failed; failures are logged by the
// backend with their description.
//
// Threads: used as its VeDB is, by one thread at a time.

#include <chrono>
#include <string>
#include <vector>

#include "base/server_id.h"
#include "recognition/botam.h"
#include "recognition/chap_boss.h"
#include "store/answers.h"
#include "store/store_result.h"

namespace serindo::store {

class StoreBackend {
 public:
  virtual ~StoreBackend() = default;

  // Whether the guild is registered. A backend that keeps the document's
  // fields to itself answers ok with a GuildInfo of no fields (kNone) and
  // fields_for_log saying so.
  virtual StoreResult<GuildInfo> get_odin_guild_info(const DiscordServerId& server_id) = 0;
  virtual StoreResult<AppVersion> get_control_version() = 0;
  virtual StoreResult<ChapterCatalogue> get_odin_data_chap_boss_list() = 0;

  // The guild check of a code of the right form (six digits).
  virtual StoreResult<GuildVerdict> check_guild(const DiscordServerId& server_id, const std::string& approval_code) = 0;
  // A scan's first delivery, guarded by the check: merged into the
  // documents as they are, in one batch.
  virtual StoreResult<GuardedWrite> deliver_boss_time(const DiscordServerId& server_id,
                                                      const std::string& approval_code,
                                                      const std::vector<BotamRecord>& records) = 0;
  // Kept records sent again, guarded by the check: a document updated after
  // scanned_at holds a newer reading and is left as it is.
  virtual StoreResult<GuardedWrite> resend_boss_time(const DiscordServerId& server_id, const std::string& approval_code,
                                                     const std::vector<BotamRecord>& records,
                                                     std::chrono::system_clock::time_point scanned_at) = 0;
};

}  // namespace serindo::store
