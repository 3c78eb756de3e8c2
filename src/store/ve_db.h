#pragma once

// VeDB: the program's single gateway to the cloud document store (Firestore).
// Reads the chapter and boss catalogue, the released version and guild
// documents, and writes a scan's boss-time records in one batch.
//
// Threads: created and used on the GUI thread only; every operation is one
// blocking request of at most store::kRequestDeadline (10 s). Needs no lock.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cloud/service_account.h"
#include "shared/value.h"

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
  ~VeDB();
  VeDB(const VeDB&) = delete;
  VeDB& operator=(const VeDB&) = delete;

  // The guild document "OdinGuild2/<server_id>": (true, its fields) or
  // (false, absent) when it is missing (no log) or the read failed (error log).
  std::pair<bool, std::optional<Value>> get_odin_guild_info(std::uint64_t server_id);

  // "Version" of "OdinVersionControl/velkaro", as stored (integer or double):
  // (true, value) with the info log "Version : <value>", or (false, 0).
  std::pair<bool, Value> get_control_version();

  // Merges every record (a list of boss-time records) into
  // "OdinGuild2/<server_id_text>/BossTime/<bossName>" in one atomic commit:
  // (true, records) or (false, absent) with a debug log. A server ID that is
  // not 17 to 19 digits, a list that is not a list of mappings, or a
  // "bossName" that is not a valid document id fails the whole batch before
  // anything is sent.
  std::pair<bool, std::optional<Value>> set_guild_interval_boss_time(const std::string& server_id_text,
                                                                     const Value& records);

  // "chapBossList" of "OdinData/OdinChapterBoss": (true, list) or (false,
  // absent) when it is missing (no log) or the read failed (error log).
  std::pair<bool, std::optional<Value>> get_odin_data_chap_boss_list();

 private:
  cloud::ServiceAccountKey cred;               // the loaded service-account key
  std::unique_ptr<store::FirestoreApp> app;    // project, database, channel
  std::unique_ptr<store::FirestoreClient> db;  // the Firestore client on app
};

}  // namespace serindo
