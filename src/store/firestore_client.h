#pragma once

// The store's connection (FirestoreApp) and its client (FirestoreClient):
// google.firestore.v1.Firestore over gRPC, either to the real service with a
// service account's tokens or to a local emulator.
//
// Threads: both are used by one thread at a time, as their VeDB is.
// The channel is gRPC's and thread-safe; the token plugin below is called on
// gRPC's own threads and only touches the thread-safe TokenSource.

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/service_account.h"
#include "shared/value.h"
#include "store/retry.h"

// clang-format off
#include "store/hide_win32_macros.h"
#include "google/firestore/v1/firestore.grpc.pb.h"
#include "store/restore_win32_macros.h"
// clang-format on

namespace serindo::store {

// A request that failed: the message is the failure's description text, as
// the store operations log it ("UNAVAILABLE: failed to connect to ...").
// unreachable(): the store could not take the request now, through every
// repetition of it (store/retry.h: unreachable or too slow, a conflict, a
// quota used up), so the same request may well succeed later; as opposed to a
// request it refused or an answer that cannot be used.
class StoreError : public std::runtime_error {
 public:
  explicit StoreError(const std::string& what, bool unreachable = false)
      : std::runtime_error(what), unreachable_(unreachable) {}
  bool unreachable() const { return unreachable_; }

 private:
  bool unreachable_;
};

// Every request ends after this long at the latest, so a store that does not
// answer never blocks the window for longer.
inline constexpr std::chrono::milliseconds kRequestDeadline{10000};

inline constexpr const char* kFirestoreTarget = "firestore.googleapis.com:443";
inline constexpr const char* kDatastoreScope = "https://www.googleapis.com/auth/datastore";
inline constexpr const char* kDefaultDatabase = "(default)";

struct StoreOptions {
  // Of each attempt; the retry policy's bound limits all attempts together.
  std::chrono::milliseconds deadline = kRequestDeadline;
  RetryPolicy retry = default_retry_policy();
  // host:port of a local emulator; when absent, FIRESTORE_EMULATOR_HOST is
  // read, and when that is unset or empty the real service is used.
  std::optional<std::string> emulator_host;
  // The real service's address and the PEM roots its TLS certificate must
  // chain to (empty: the system's, which gRPC reads itself on Linux and the
  // store takes from the Root stores on Windows). Tests point them at a local
  // server.
  std::string service_target = kFirestoreTarget;
  std::string tls_root_certs;
};

// The "application": which project and database, and the channel to it.
class FirestoreApp {
 public:
  // Throws StoreError when the key has no project id or the channel cannot be
  // set up.
  static std::unique_ptr<FirestoreApp> initialize(const cloud::ServiceAccountKey& key, const StoreOptions& options);

  // "projects/<p>/databases/(default)"
  const std::string& database_name() const { return database_name_; }
  // "projects/<p>/databases/(default)/documents"
  std::string documents_root() const { return database_name_ + "/documents"; }
  bool uses_emulator() const { return emulator_; }
  std::chrono::milliseconds deadline() const { return deadline_; }
  const RetryPolicy& retry_policy() const { return retry_; }
  const std::shared_ptr<grpc::Channel>& channel() const { return channel_; }
  // host:port of the service or the emulator
  const std::string& target() const { return target_; }

 private:
  FirestoreApp() = default;
  std::string database_name_;
  std::string target_;
  bool emulator_ = false;
  std::chrono::milliseconds deadline_ = kRequestDeadline;
  RetryPolicy retry_;
  std::shared_ptr<grpc::Channel> channel_;
};

// The Firestore client opened on an application. Every method is one request
// with the application's deadline, repeated after a failure that passes as
// the application's retry policy says (each repetition logged); failures
// throw StoreError.
class FirestoreClient {
 public:
  explicit FirestoreClient(const FirestoreApp& app);

  // Full resource name of a document path relative to the database's
  // documents ("OdinData/OdinChapterBoss").
  std::string document_name(const std::string& relative_path) const;

  // One document by BatchGetDocuments: its fields ordered by name, or
  // nothing when the document does not exist.
  std::optional<Value> get_document(const std::string& relative_path);

  // One atomic Commit of the writes, in their order.
  void commit(const std::vector<google::firestore::v1::Write>& writes);

 private:
  void prepare(grpc::ClientContext& context, std::chrono::milliseconds budget) const;
  // Runs attempt(context) until it succeeds, fails for good or the policy's
  // bound is reached; throws the last failure's StoreError. `what` names the
  // request in the log.
  template <typename Attempt>
  void run(const std::string& what, Attempt attempt);
  // The pause before a repetition: at most `pause`, less once the channel
  // has connected again.
  void reconnect_within(std::chrono::milliseconds pause);

  const FirestoreApp& app_;
  std::unique_ptr<google::firestore::v1::Firestore::Stub> stub_;
};

// gRPC's own log records through the program's log, those that name
// credentials left out, and gRPC's tracers (which print request headers and
// the bytes on the wire) off even when GRPC_TRACE asks for them. Once per
// process, before the first channel; any thread.
void route_grpc_logging();

// The failure text of a gRPC status: "<CODE>: <message>". A server
// certificate that did not verify is told as such instead (cloud/tls_failure.h,
// logged with `target`): "UNAVAILABLE: <that text>".
std::string describe_status(const grpc::Status& status, std::string_view target = {});

// The StoreError of a failed status (unreachable for the failures that pass,
// store/retry.h).
StoreError status_error(const grpc::Status& status, std::string_view target = {});

}  // namespace serindo::store
