#pragma once

// The relay's access to the store beyond what VeDB offers the program: the
// catalogue and version documents as stored (kinds kept, for the program),
// the wrong-code slots (guild_gate.h) and the recognition budget, both kept in
// collections of the relay's own:
//
//   RelayGuessCount/<guess key>-<window>-<slot>   {at, expireAt}
//   RelayRecognitionCount/<guild id>-<hour>       {images, expireAt}
//
// expireAt is when the document is no longer needed (a TTL policy of the
// deployment's store may remove it then; see docs/relay.md).
//
// Threads: any number at once. The gRPC stub and channel are thread-safe; the
// FirestoreClient used for the documents is guarded by mutex_.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cloud/service_account.h"
#include "relay/server/guild_gate.h"
#include "store/firestore_client.h"

namespace serindo::relay {

inline constexpr const char* kCOL_RELAY_GUESS_COUNT = "RelayGuessCount";
inline constexpr const char* kCOL_RELAY_RECOGNITION_COUNT = "RelayRecognitionCount";

class RelayStore final : public GuessSlots {
 public:
  // Opens its own connection with the key (the emulator of
  // FIRESTORE_EMULATOR_HOST when set). Throws store::StoreError.
  RelayStore(const cloud::ServiceAccountKey& key, const store::StoreOptions& options);
  ~RelayStore() override;

  // A field of a document as stored: nothing when the document exists
  // without it; throws store::StoreError (NOT_FOUND-like: missing is told by
  // `missing`).
  struct Field {
    bool missing = false;  // the document does not exist
    std::optional<google::firestore::v1::Value> value;
  };
  Field read_field(const std::string& document_path, const std::string& field);

  std::vector<GuessClaim> held(const std::string& key, long long window, int limit) override;
  bool take(const std::string& key, const GuessClaim& claim, SystemClock::time_point expire) override;
  void give_back(const std::string& key, long long window, int slot) override;

  // Adds `images` to the guild's count of this hour and gives the count now.
  long long add_recognition(const std::string& guild_id, int images, SystemClock::time_point now);

 private:
  void prepare(grpc::ClientContext& context) const;
  std::string document_name(const std::string& relative) const;
  // One attempt; throws store::StoreError.
  google::firestore::v1::CommitResponse commit(const google::firestore::v1::CommitRequest& request);

  std::unique_ptr<store::FirestoreApp> app_;
  std::unique_ptr<google::firestore::v1::Firestore::Stub> stub_;
  std::mutex mutex_;  // guards documents_
  std::unique_ptr<store::FirestoreClient> documents_;
};

}  // namespace serindo::relay
