/*
 * Carries out the program's store operations, either through a StoreBackend or directly through a
 * Firestore client, depending on the constructor used. An operation hands over to backend_ when
 * there is one, but the two boss-time writes that take no approval code refuse instead. On the
 * direct path exceptions are caught, logged and turned into a StoreResult by failure(), so callers
 * see outcomes rather than throws. The guarded operations build on the plain ones and translate
 * their results.
 */
#include "store/ve_db.h"

#include "base/logging.h"
#include "base/resource.h"
#include "shared/const_data.h"
#include "shared/const_key.h"
#include "store/boss_time_batch.h"
#include "store/chapter_catalogue.h"
#include "store/firestore_client.h"
#include "store/paths.h"
#include "store/resend_plan.h"

namespace serindo {

VeDB::VeDB() : VeDB(resource_path("auth/firebase.json")) {}

VeDB::VeDB(const std::string& credentials_path) : VeDB(credentials_path, store::StoreOptions{}) {}

VeDB::VeDB(const std::string& credentials_path, const store::StoreOptions& options)
    : VeDB(cloud::load_service_account_key(credentials_path), options) {}

// app is built from cred and db from *app. Members are initialised in the order the class declares
// them, whatever the order here, so the declarations must keep cred, app, db.
VeDB::VeDB(const cloud::ServiceAccountKey& credentials, const store::StoreOptions& options)
    : cred(credentials),
      app(store::FirestoreApp::initialize(cred, options)),
      db(std::make_unique<store::FirestoreClient>(*app)) {
  LOG_INFO("{}", cLOG_FIRESTORE_INIT_COMPLETE);
}

// No Firestore client is created on this path, so an operation must test backend_ before it
// touches app or db.
VeDB::VeDB(std::unique_ptr<store::StoreBackend> backend) : backend_(std::move(backend)) {
  LOG_INFO("{}", cLOG_FIRESTORE_INIT_COMPLETE);
}

VeDB::~VeDB() = default;

namespace {

// A failed operation's result; the caller has logged the failure.
template <typename T>
StoreResult<T> failure(const std::exception& e) {
  // Only a StoreError that calls itself unreachable becomes unreachable, the outcome that tells
  // the caller the same request may succeed later. Any other exception, such as one thrown while a
  // document is parsed, becomes failed.
  const auto* store_error = dynamic_cast<const store::StoreError*>(&e);
  if (store_error && store_error->unreachable()) return StoreResult<T>::unreachable(e.what());
  return StoreResult<T>::failed(e.what());
}

}  // namespace

StoreResult<GuildInfo> VeDB::get_odin_guild_info(const DiscordServerId& server_id) {
  if (backend_) return backend_->get_odin_guild_info(server_id);
  try {
    auto fields = db->get_document(store::guild_path(server_id));
    // An absent guild document is an answer, not an error: nothing is logged, and check_guild
    // turns it into kUnknownGuild.
    if (!fields) return StoreResult<GuildInfo>::missing();
    return StoreResult<GuildInfo>::found(store::guild_info_of(*fields));
  } catch (const std::exception& e) {
    LOG_ERROR("{}", e.what());
    return failure<GuildInfo>(e);
  }
}

StoreResult<AppVersion> VeDB::get_control_version() {
  if (backend_) return backend_->get_control_version();
  try {
    auto fields = db->get_document(std::string(kCOL_ODINVERIONCONTROL) + "/velkaro");
    if (!fields) {
      LOG_ERROR("{}", cLOG_NO_APP_VERSION);
      return StoreResult<AppVersion>::missing();
    }
    auto it = fields->find("Version");
    // Stays empty both when the field is absent and when app_version_of gives nothing for it, so
    // both cases share the failure below. The document itself exists, which is why the outcome is
    // failed and not missing.
    std::optional<AppVersion> version;
    if (it != fields->end()) version = store::app_version_of(*it);
    if (!version) {
      const std::string problem =
          std::string(kCOL_ODINVERIONCONTROL) + "/velkaro: the field \"Version\" is missing or not a number";
      LOG_ERROR("{}", problem);
      return StoreResult<AppVersion>::failed(problem);
    }
    LOG_INFO("{}{}", cLOG_VERSION_PREFIX, it->dump());
    return StoreResult<AppVersion>::found(std::move(*version));
  } catch (const std::exception& e) {
    LOG_ERROR("{}", e.what());
    return failure<AppVersion>(e);
  }
}

StoreWrite VeDB::set_guild_interval_boss_time(const DiscordServerId& server_id,
                                              const std::vector<BotamRecord>& records) {
  if (backend_) {
    // A backend writes only what its guild check lets through.
    LOG_ERROR("{}{}", cLOG_BATCH_UPDATE_FAILED, "a write without the guild's approval code");
    return StoreWrite::failed("a write without the guild's approval code");
  }
  try {
    // The writes are built inside the try as well, so an exception from a record comes back as a
    // result before anything is sent.
    db->commit_confirmed(store::build_boss_time_writes(app->documents_root(), server_id, records));
    LOG_DEBUG("{}", cLOG_BATCH_UPDATED);
    return StoreWrite::done();
  } catch (const std::exception& e) {
    // Not only at debug level: a delivery that did not arrive must say why.
    LOG_ERROR("{}{}", cLOG_BATCH_UPDATE_FAILED, e.what());
    return failure<std::monostate>(e);
  }
}

StoreResult<ResendOutcome> VeDB::resend_guild_interval_boss_time(const DiscordServerId& server_id,
                                                                 const std::vector<BotamRecord>& records,
                                                                 std::chrono::system_clock::time_point scanned_at) {
  if (backend_) {
    LOG_ERROR("{}{}", cLOG_BATCH_UPDATE_FAILED, "a write without the guild's approval code");
    return StoreResult<ResendOutcome>::failed("a write without the guild's approval code");
  }
  try {
    const auto writes = store::build_boss_time_writes(app->documents_root(), server_id, records);
    std::vector<std::string> names;
    names.reserve(writes.size());
    // One name per write, duplicates included and in the same order, because plan_resend matches
    // writes and documents by index.
    for (const auto& write : writes) names.push_back(write.update().name());
    // Up to three rounds of read, plan and commit; a conflict in the third is rethrown to the
    // outer catch and reported through failure().
    constexpr int kRounds = 3;
    for (int round = 1;; ++round) {
      // Planned afresh each round from the unchanged writes. A commit is atomic, so a round that
      // lost to a conflict wrote nothing, and the outcome returned counts only the round that
      // succeeded.
      store::ResendPlan plan = store::plan_resend(writes, db->get_documents(names), scanned_at);
      try {
        // Empty when every document changed after the scan, whether it already holds its record or
        // a newer reading; the round then succeeds without a commit.
        if (!plan.writes.empty()) db->commit_confirmed(plan.writes);
      } catch (const store::StoreError& e) {
        // A document changed between the read and the commit: read again.
        const auto status = e.status();
        // The ways a precondition can be lost: ALREADY_EXISTS when a document read as missing has
        // appeared since, NOT_FOUND when one that was read is gone, FAILED_PRECONDITION when its
        // update time differs. Another status is no conflict, and reading again would not help.
        const bool changed = status == grpc::StatusCode::FAILED_PRECONDITION ||
                             status == grpc::StatusCode::ALREADY_EXISTS || status == grpc::StatusCode::NOT_FOUND;
        if (!changed || round == kRounds) throw;
        LOG_INFO("Firestore Commit: a boss document changed since it was read, reading again: {}", e.what());
        continue;
      }
      if (!plan.left.empty()) {
        std::string bosses;  // the document ids: the boss names (no "/" in them)
        for (const auto& name : plan.left) {
          if (!bosses.empty()) bosses += ", ";
          // Keeps what follows the last slash: a name ending in "/BossTime/Abc" is logged as
          // "Abc".
          bosses += name.substr(name.rfind('/') + 1);
        }
        LOG_INFO("{}{}", cLOG_RESEND_LEFT_NEWER, bosses);
      }
      LOG_DEBUG("{}", cLOG_BATCH_UPDATED);
      return StoreResult<ResendOutcome>::found(plan.outcome);
    }
  } catch (const std::exception& e) {
    LOG_ERROR("{}{}", cLOG_BATCH_UPDATE_FAILED, e.what());
    return failure<ResendOutcome>(e);
  }
}

StoreResult<ChapterCatalogue> VeDB::get_odin_data_chap_boss_list() {
  if (backend_) return backend_->get_odin_data_chap_boss_list();
  try {
    auto fields = db->get_document(std::string(kCOL_ODINDATA) + "/" + kDOC_ODIN_CHAPTER_BOSS);
    if (!fields) return StoreResult<ChapterCatalogue>::missing();
    auto it = fields->find(kFLD_CHAP_BOSS_LIST);
    if (it == fields->end()) {
      const std::string problem = std::string(kCOL_ODINDATA) + "/" + kDOC_ODIN_CHAPTER_BOSS + ": the field \"" +
                                  kFLD_CHAP_BOSS_LIST + "\" is missing";
      LOG_ERROR("{}", problem);
      return StoreResult<ChapterCatalogue>::failed(problem);
    }
    return StoreResult<ChapterCatalogue>::found(store::parse_chapter_catalogue(*it));
  } catch (const std::exception& e) {
    LOG_ERROR("{}", e.what());
    return failure<ChapterCatalogue>(e);
  }
}

StoreResult<GuildVerdict> VeDB::check_guild(const DiscordServerId& server_id, const std::string& approval_code) {
  if (backend_) return backend_->check_guild(server_id, approval_code);
  // A guild that does not exist is a verdict here, so the result is ok with kUnknownGuild; callers
  // must look at the verdict and not only at ok(). Failures keep their kind and text, and
  // get_odin_guild_info has already logged them.
  StoreResult<GuildInfo> guild = get_odin_guild_info(server_id);
  if (guild.ok()) return StoreResult<GuildVerdict>::found({store::judge_approval_code(*guild, approval_code), 0});
  if (guild.is_missing()) return StoreResult<GuildVerdict>::found({GuildVerdict::Check::kUnknownGuild, 0});
  if (guild.is_unreachable()) return StoreResult<GuildVerdict>::unreachable(guild.error());
  return StoreResult<GuildVerdict>::failed(guild.error());
}

namespace {

// The batch is committed whole or not at all, so a write that is done counts every record: three
// records give written 3, even if two name the same boss.
StoreResult<GuardedWrite> written(const StoreWrite& write, int count) {
  if (write.ok()) return StoreResult<GuardedWrite>::found({.verdict = {}, .outcome = {.written = count}});
  if (write.is_unreachable()) return StoreResult<GuardedWrite>::unreachable(write.error());
  return StoreResult<GuardedWrite>::failed(write.error());
}

}  // namespace

StoreResult<GuardedWrite> VeDB::deliver_boss_time(const DiscordServerId& server_id, const std::string& approval_code,
                                                  const std::vector<BotamRecord>& records) {
  if (backend_) return backend_->deliver_boss_time(server_id, approval_code, records);
  // Direct: the caller's check_guild just before is the guard.
  return written(set_guild_interval_boss_time(server_id, records), static_cast<int>(records.size()));
}

StoreResult<GuardedWrite> VeDB::resend_boss_time(const DiscordServerId& server_id, const std::string& approval_code,
                                                 const std::vector<BotamRecord>& records,
                                                 std::chrono::system_clock::time_point scanned_at) {
  if (backend_) return backend_->resend_boss_time(server_id, approval_code, records, scanned_at);
  // Direct: guarded as deliver_boss_time; a document changed since the scan keeps its reading.
  StoreResult<ResendOutcome> resent = resend_guild_interval_boss_time(server_id, records, scanned_at);
  // Both counts pass through unchanged: of five records with one left for a newer reading, outcome
  // holds written 4 and left_newer 1.
  if (resent.ok()) return StoreResult<GuardedWrite>::found({.verdict = {}, .outcome = *resent});
  if (resent.is_unreachable()) return StoreResult<GuardedWrite>::unreachable(resent.error());
  return StoreResult<GuardedWrite>::failed(resent.error());
}

}  // namespace serindo
