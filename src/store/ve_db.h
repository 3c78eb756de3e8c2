#pragma once

// VeDB: the program's single gateway to the cloud document store (Firestore).
// Reads the chapter and boss catalogue, the released version and guild
// documents, and writes a scan's boss-time records in one batch. Its requests
// go to Firestore directly (with the deployment's key file), or through a
// backend (store/store_backend.h: the relay, which holds the key and checks
// the approval code); the callers do not tell the two apart.
//
// Threads: used by one thread at a time, never concurrently: the main window
// creates it on the GUI thread and then calls it only on its store thread
// (ui/store_thread.h). Every operation is one blocking request of at most
// store::kRequestDeadline (5 s) per attempt, repeated after a failure that
// passes within the retry policy's bound (store/retry.h: 15 s in all); a
// write whose answer was lost is read back once more. Needs no lock.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/server_id.h"
#include "cloud/service_account.h"
#include "recognition/botam.h"
#include "recognition/chap_boss.h"
#include "store/answers.h"
#include "store/store_backend.h"
#include "store/store_result.h"

namespace serindo {

namespace store {
class FirestoreApp;
class FirestoreClient;
struct StoreOptions;
}  // namespace store

class VeDB {
 public:
  // Loads resource_path("auth/firebase.json") and opens the store (the real
  // service, or the emulator named by FIRESTORE_EMULATOR_HOST). Throws
  // cloud::CredentialsError for a missing or unusable key file and
  // store::StoreError when the client cannot be set up. Logs
  // "firestore init complete".
  VeDB();
  // The same with another key file and options (tests, tools).
  explicit VeDB(const std::string& credentials_path);
  VeDB(const std::string& credentials_path, const store::StoreOptions& options);
  // The same with a key already loaded (a server opening several
  // connections on one key).
  VeDB(const cloud::ServiceAccountKey& credentials, const store::StoreOptions& options);
  // Every request through `backend`; no key file is read. Logs "firestore
  // init complete" as well.
  explicit VeDB(std::unique_ptr<store::StoreBackend> backend);
  ~VeDB();
  VeDB(const VeDB&) = delete;
  VeDB& operator=(const VeDB&) = delete;

  // Every operation gives a StoreResult: ok with its value, missing (a read
  // of a document that does not exist), unreachable (the store could not be
  // reached, did not answer in time or could not take the request now, after
  // every repetition) or failed (anything else). The failures are logged with
  // their description (the gRPC status text).

  // The guild document "OdinGuild2/<id>" (store/paths.h): ok with the guild
  // (its approval code, and its fields for the log); missing without a log
  // line; unreachable or failed with an error log.
  StoreResult<GuildInfo> get_odin_guild_info(const DiscordServerId& server_id);

  // "Version" of "OdinVersionControl/velkaro" (an integer or a double): ok
  // with the info log "Version : <value as stored>"; missing with the error
  // log "등록된 앱의 버전이 없음."; failed (error log) when the field is
  // absent or not a number; unreachable or failed with an error log.
  StoreResult<AppVersion> get_control_version();

  // Merges every boss-time record into
  // "OdinGuild2/<id>/BossTime/<bossName>" of the same guild document in one
  // atomic commit: ok, or unreachable or failed with the error log
  // "배치업데이트 실패: <status>: <the store's message>". A
  // "bossName" that is not a valid document id, or a chapter value the store
  // cannot hold, fails the whole batch before anything is sent. A commit that
  // ended unreachable is followed by one read of its documents: when they
  // hold every field of the records, its answer was lost on the way back and
  // the result is ok (the info log "배치업데이트 응답은 못 받았지만 ...").
  // The first delivery of a scan's records.
  StoreWrite set_guild_interval_boss_time(const DiscordServerId& server_id, const std::vector<BotamRecord>& records);

  // The records of a scan made at `scanned_at`, kept after a delivery that
  // did not arrive, sent again: each is merged as above, but only into a boss
  // document that has not changed since scanned_at (or does not exist);
  // a document changed since then holds a newer reading, which stays, unless
  // it already holds exactly the record (counted as written). All in one
  // atomic commit whose writes require their documents to be still as read;
  // a document changed in between makes the resend read again (up to three
  // times). ok with how many records are written and how many were left
  // (those logged at info level with their boss names); unreachable or failed
  // as set_guild_interval_boss_time.
  StoreResult<ResendOutcome> resend_guild_interval_boss_time(const DiscordServerId& server_id,
                                                             const std::vector<BotamRecord>& records,
                                                             std::chrono::system_clock::time_point scanned_at);

  // "chapBossList" of "OdinData/OdinChapterBoss", checked
  // (store/chapter_catalogue.h): ok with the catalogue; missing without a log
  // line; failed (error log) when the field is absent or the catalogue is
  // refused (the log names the entry); unreachable or failed with an error
  // log.
  StoreResult<ChapterCatalogue> get_odin_data_chap_boss_list();

  // The guild access check of an entered code of the right form (six
  // digits): ok with the verdict (kUnknownGuild for a guild without a
  // document), or unreachable or failed with an error log. Direct: the guild
  // document compared with the code; a backend: its own check, which may
  // also refuse for a while after too many wrong codes (kThrottled).
  StoreResult<GuildVerdict> check_guild(const DiscordServerId& server_id, const std::string& approval_code);

  // A scan's first delivery, guarded by the guild check: direct, the
  // caller's check_guild just before is the guard and this is
  // set_guild_interval_boss_time's one batch; a backend checks the code again
  // with the write. ok with the verdict (not ok: nothing was written) and,
  // when written, every record counted; unreachable or failed as the batch.
  StoreResult<GuardedWrite> deliver_boss_time(const DiscordServerId& server_id, const std::string& approval_code,
                                              const std::vector<BotamRecord>& records);

  // Kept records of the scan made at scanned_at, sent again, guarded as
  // deliver_boss_time is.
  StoreResult<GuardedWrite> resend_boss_time(const DiscordServerId& server_id, const std::string& approval_code,
                                             const std::vector<BotamRecord>& records,
                                             std::chrono::system_clock::time_point scanned_at);

  // True when the requests go to Firestore directly.
  bool direct() const { return backend_ == nullptr; }

 private:
  cloud::ServiceAccountKey cred;               // the loaded service-account key
  std::unique_ptr<store::FirestoreApp> app;    // project, database, channel
  std::unique_ptr<store::FirestoreClient> db;  // the Firestore client on app
  // Set instead of the three above when the requests go through a backend.
  std::unique_ptr<store::StoreBackend> backend_;
};

}  // namespace serindo
