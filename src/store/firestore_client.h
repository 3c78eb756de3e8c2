#pragma once

// The store's connection (FirestoreApp) and its client (FirestoreClient):
// google.firestore.v1.Firestore over gRPC, either to the real service with a
// service account's tokens or to a local emulator.
//
// Threads: one thread at a time, as their VeDB is.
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
// status(): the store's status code when the store answered with one (or
// gRPC ended the request with it), absent for a request refused before it
// was sent or an answer that could not be used.
class StoreError : public std::runtime_error {
 public:
  explicit StoreError(const std::string& what, bool unreachable = false,
                      std::optional<grpc::StatusCode> status = std::nullopt)
      : std::runtime_error(what), unreachable_(unreachable), status_(status) {}
  bool unreachable() const { return unreachable_; }
  std::optional<grpc::StatusCode> status() const { return status_; }

 private:
  bool unreachable_;
  std::optional<grpc::StatusCode> status_;
};

// Every attempt of a request ends after this long at the latest, so a store
// that does not answer never blocks the window for longer, and a store that
// stays silent is tried about three times within the retry policy's bound, as
// one that refuses is tried several times. A real request takes well under a
// second.
inline constexpr std::chrono::milliseconds kRequestDeadline{5000};

// HTTP/2 pings on the store's connection, also while no request is under way,
// so that a connection that went silent (a peer or a middlebox gone without
// a word) is closed and replaced instead of taking the next request into the
// void. A server that finds them too frequent says so, and gRPC then doubles
// the interval itself.
inline constexpr std::chrono::milliseconds kKeepaliveTime{30000};
inline constexpr std::chrono::milliseconds kKeepaliveTimeout{5000};

inline constexpr const char* kFirestoreTarget = "firestore.googleapis.com:443";
inline constexpr const char* kDatastoreScope = "https://www.googleapis.com/auth/datastore";
inline constexpr const char* kDefaultDatabase = "(default)";

struct StoreOptions {
  // Of each attempt; the retry policy's bound limits all attempts together.
  std::chrono::milliseconds deadline = kRequestDeadline;
  RetryPolicy retry = default_retry_policy();
  // The pings: one after this long without a ping, answered within the
  // timeout or the connection is closed.
  std::chrono::milliseconds keepalive_time = kKeepaliveTime;
  std::chrono::milliseconds keepalive_timeout = kKeepaliveTimeout;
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

  // Drops the channel and opens a new one with a connection of its own: after
  // a request that got no answer in time, the connection it went out on may
  // be dead without either end having been told (gRPC would keep reporting it
  // ready). Throws StoreError when the channel cannot be set up.
  void replace_channel();
  // How many times the channel was replaced.
  int channel_replacements() const { return replacements_; }

 private:
  FirestoreApp() = default;
  std::shared_ptr<grpc::Channel> open_channel() const;
  std::string database_name_;
  std::string target_;
  bool emulator_ = false;
  std::chrono::milliseconds deadline_ = kRequestDeadline;
  RetryPolicy retry_;
  std::chrono::milliseconds keepalive_time_ = kKeepaliveTime;
  std::chrono::milliseconds keepalive_timeout_ = kKeepaliveTimeout;
  std::shared_ptr<grpc::ChannelCredentials> credentials_;
  std::shared_ptr<grpc::Channel> channel_;
  int replacements_ = 0;
};

// A document as one read found it: exists, or not (then document holds only
// its name). document.update_time is when it last changed.
struct StoredDocument {
  bool exists = false;
  google::firestore::v1::Document document;
};

// The Firestore client opened on an application. Every method is one request
// with the application's deadline, repeated after a failure that passes as
// the application's retry policy says (each repetition logged); failures
// throw StoreError.
class FirestoreClient {
 public:
  // Replaces app's channel after a request that got no answer in time.
  explicit FirestoreClient(FirestoreApp& app);

  // Full resource name of a document path relative to the database's
  // documents ("OdinData/OdinChapterBoss").
  std::string document_name(const std::string& relative_path) const;

  // One document by BatchGetDocuments: its fields ordered by name, or
  // nothing when the document does not exist.
  std::optional<Value> get_document(const std::string& relative_path);

  // Documents by full resource name, by one BatchGetDocuments: one answer per
  // name, in the order asked (a name asked twice is read once and answered
  // twice). With single_attempt, one attempt and no repetition.
  std::vector<StoredDocument> get_documents(const std::vector<std::string>& names, bool single_attempt = false);

  // One atomic Commit of the writes, in their order.
  void commit(const std::vector<google::firestore::v1::Write>& writes);

  // commit(), and when it ends with the store unreachable (the request may
  // have been applied and only its answer lost: DEADLINE_EXCEEDED, a reset
  // connection) one read of the written documents: when they hold every
  // field the writes set, the commit is taken as done (logged); otherwise,
  // and when that read fails, the commit's own failure is thrown.
  void commit_confirmed(const std::vector<google::firestore::v1::Write>& writes);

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
  // After an attempt that ended with `status`: a new channel when it got no
  // answer in time.
  void after_failure(const grpc::Status& status);

  FirestoreApp& app_;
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
