#include "store/firestore_client.h"

#include <grpc/grpc.h>
#include <grpc/support/log.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "base/logging.h"
#include "base/scrub.h"
#include "cloud/tls_failure.h"
#include "cloud/token_source.h"
#include "cloud/trusted_roots.h"
#include "shared/const_data.h"
#include "store/names.h"
#include "store/value_codec.h"
#include "store/written_check.h"

namespace serindo::store {
namespace v1 = google::firestore::v1;
namespace {

// --- gRPC's own records, through our log ---

bool names_credentials(const char* message) {
  std::string lower(message ? message : "");
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("authorization") != std::string::npos || lower.find("bearer") != std::string::npos ||
         lower.find("ya29.") != std::string::npos || lower.find("private key") != std::string::npos ||
         lower.find("private_key") != std::string::npos;
}

void grpc_log_to_ours(gpr_log_func_args* args) {
  static const auto logger = library_logger("grpc");
  if (names_credentials(args->message)) {
    // A record that mentions credentials may carry a token: keep only its place.
    logger->debug("(a gRPC record that names credentials was left out) {}:{}", args->file, args->line);
    return;
  }
  switch (args->severity) {
    case GPR_LOG_SEVERITY_DEBUG:
      logger->debug("{}", args->message);
      break;
    case GPR_LOG_SEVERITY_INFO:
      logger->info("{}", args->message);
      break;
    default:
      logger->error("{}", args->message);
      break;
  }
}

}  // namespace

void route_grpc_logging() {
  static std::once_flag once;
  std::call_once(once, [] {
    gpr_set_log_function(grpc_log_to_ours);
    // Initialised here (and never shut down) so that GRPC_TRACE has been read
    // before the tracers below are switched off.
    grpc_init();
    // gRPC's tracers print request headers and raw transport bytes, which
    // hold the authorization header and the documents (approval codes among
    // them): they stay off even when GRPC_TRACE asks for them.
    grpc_tracer_set_enabled("all", 0);
  });
}

namespace {

// --- the service account's access token on every call ---

class TokenPlugin final : public grpc::MetadataCredentialsPlugin {
 public:
  explicit TokenPlugin(std::shared_ptr<cloud::TokenSource> tokens) : tokens_(std::move(tokens)) {}
  bool IsBlocking() const override { return true; }
  const char* GetType() const override { return "serindo-service-account"; }
  grpc::Status GetMetadata(grpc::string_ref, grpc::string_ref, const grpc::AuthContext&,
                           std::multimap<grpc::string, grpc::string>* metadata) override {
    try {
      metadata->insert({"authorization", "Bearer " + tokens_->access_token()});
      return grpc::Status::OK;
    } catch (const std::exception& e) {
      return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, e.what());
    }
  }

 private:
  std::shared_ptr<cloud::TokenSource> tokens_;  // thread-safe
};

// The roots the service's certificate must chain to: the configured ones, or
// else the system's and the program's own where gRPC has none of its own
// (Windows); empty leaves gRPC's usual roots (Linux).
std::string tls_roots(const StoreOptions& options) {
  if (!options.tls_root_certs.empty()) return options.tls_root_certs;
  cloud::TrustedRoots roots = cloud::trusted_roots();
  return std::move(roots.pem);
}

grpc::ChannelArguments channel_arguments(std::chrono::milliseconds keepalive_time,
                                         std::chrono::milliseconds keepalive_timeout) {
  grpc::ChannelArguments args;
  // gRPC's own retries stay off: FirestoreClient repeats a request itself, by
  // its policy, and logs each repetition.
  args.SetInt(GRPC_ARG_ENABLE_RETRIES, 0);
  // After a failure, try to reconnect soon rather than after gRPC's default
  // two minutes, so the store is usable again shortly after a network gap.
  args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 500);
  args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 5000);
  args.SetInt(GRPC_ARG_MAX_RECEIVE_MESSAGE_LENGTH, 64 * 1024 * 1024);
  // Pings find a connection that went silent (store/firestore_client.h):
  // while idle too, and without limit on pings between requests.
  args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, static_cast<int>(keepalive_time.count()));
  args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, static_cast<int>(keepalive_timeout.count()));
  args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
  args.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
  // A channel of its own connections: a replaced channel must not take over
  // the connection of the one it replaces from gRPC's shared pool.
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  return args;
}

const char* code_name(grpc::StatusCode code) {
  switch (code) {
    case grpc::StatusCode::OK:
      return "OK";
    case grpc::StatusCode::CANCELLED:
      return "CANCELLED";
    case grpc::StatusCode::UNKNOWN:
      return "UNKNOWN";
    case grpc::StatusCode::INVALID_ARGUMENT:
      return "INVALID_ARGUMENT";
    case grpc::StatusCode::DEADLINE_EXCEEDED:
      return "DEADLINE_EXCEEDED";
    case grpc::StatusCode::NOT_FOUND:
      return "NOT_FOUND";
    case grpc::StatusCode::ALREADY_EXISTS:
      return "ALREADY_EXISTS";
    case grpc::StatusCode::PERMISSION_DENIED:
      return "PERMISSION_DENIED";
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
      return "RESOURCE_EXHAUSTED";
    case grpc::StatusCode::FAILED_PRECONDITION:
      return "FAILED_PRECONDITION";
    case grpc::StatusCode::ABORTED:
      return "ABORTED";
    case grpc::StatusCode::OUT_OF_RANGE:
      return "OUT_OF_RANGE";
    case grpc::StatusCode::UNIMPLEMENTED:
      return "UNIMPLEMENTED";
    case grpc::StatusCode::INTERNAL:
      return "INTERNAL";
    case grpc::StatusCode::UNAVAILABLE:
      return "UNAVAILABLE";
    case grpc::StatusCode::DATA_LOSS:
      return "DATA_LOSS";
    case grpc::StatusCode::UNAUTHENTICATED:
      return "UNAUTHENTICATED";
    default:
      return "UNKNOWN";
  }
}

// The reason in the status message of a channel whose TLS handshake failed
// because the server's certificate did not verify ("... Ssl handshake failed:
// SSL_ERROR_SSL: error:0A000086:SSL routines::certificate verify failed"),
// or absent for any other failure.
std::optional<std::string> tls_verification_reason(const std::string& message) {
  static constexpr std::string_view kHandshake = "Ssl handshake failed: ";
  const auto at = message.find(kHandshake);
  if (at == std::string::npos) return std::nullopt;
  std::string reason = message.substr(at + kHandshake.size());
  std::string lower = reason;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("certificate verify failed") == std::string::npos &&
      lower.find("certificate_verify_failed") == std::string::npos)
    return std::nullopt;
  return reason;
}

}  // namespace

std::string describe_status(const grpc::Status& status, std::string_view target) {
  std::string text = code_name(status.error_code());
  // The service's words, without any secret they might echo.
  const std::string message = scrub_secrets(status.error_message());
  if (auto reason = tls_verification_reason(message))
    return text + ": " + cloud::tls_not_verified(target.empty() ? "the store" : target, *reason);
  if (!message.empty()) text += ": " + message;
  return text;
}

StoreError status_error(const grpc::Status& status, std::string_view target) {
  return StoreError(describe_status(status, target), is_retryable(status.error_code()), status.error_code());
}

std::unique_ptr<FirestoreApp> FirestoreApp::initialize(const cloud::ServiceAccountKey& key,
                                                       const StoreOptions& options) {
  route_grpc_logging();
  if (key.project_id.empty())
    throw StoreError("credentials file \"" + key.source_path + "\": missing field \"project_id\"");
  if (document_id_problem(key.project_id))
    throw StoreError("credentials file \"" + key.source_path + "\": field \"project_id\" is not a project id");

  std::unique_ptr<FirestoreApp> app(new FirestoreApp());
  app->database_name_ = "projects/" + key.project_id + "/databases/" + kDefaultDatabase;
  app->deadline_ = options.deadline;
  app->retry_ = options.retry;
  app->keepalive_time_ = options.keepalive_time;
  app->keepalive_timeout_ = options.keepalive_timeout;

  std::string emulator;
  if (options.emulator_host) {
    emulator = *options.emulator_host;
  } else if (const char* env = std::getenv("FIRESTORE_EMULATOR_HOST")) {
    emulator = env;
  }

  std::string& target = app->target_;
  if (!emulator.empty()) {
    app->emulator_ = true;
    target = emulator;
    app->credentials_ = grpc::InsecureChannelCredentials();
    LOG_DEBUG("firestore emulator: {}", target);
  } else {
    target = options.service_target;
    auto tokens = cloud::make_service_account_token_source(key, kDatastoreScope);
    auto call_credentials = grpc::MetadataCredentialsFromPlugin(std::make_unique<TokenPlugin>(std::move(tokens)));
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = tls_roots(options);
    app->credentials_ = grpc::CompositeChannelCredentials(grpc::SslCredentials(tls), std::move(call_credentials));
  }
  app->channel_ = app->open_channel();
  return app;
}

std::shared_ptr<grpc::Channel> FirestoreApp::open_channel() const {
  auto channel =
      grpc::CreateCustomChannel(target_, credentials_, channel_arguments(keepalive_time_, keepalive_timeout_));
  if (!channel) throw StoreError("cannot set up a channel to " + target_);
  return channel;
}

void FirestoreApp::replace_channel() {
  channel_ = open_channel();
  ++replacements_;
}

FirestoreClient::FirestoreClient(FirestoreApp& app) : app_(app), stub_(v1::Firestore::NewStub(app.channel())) {}

void FirestoreClient::after_failure(const grpc::Status& status) {
  if (status.error_code() != grpc::StatusCode::DEADLINE_EXCEEDED) return;
  // No answer in time: the connection may be dead without gRPC knowing, and
  // it would take every later request into the void too.
  try {
    app_.replace_channel();
    stub_ = v1::Firestore::NewStub(app_.channel());
    LOG_INFO("Firestore: no answer in time, a new connection for what follows");
  } catch (const StoreError& e) {
    LOG_ERROR("{}", e.what());  // the old channel stays; the next request tells
  }
}

std::string FirestoreClient::document_name(const std::string& relative_path) const {
  return app_.documents_root() + "/" + relative_path;
}

void FirestoreClient::prepare(grpc::ClientContext& context, std::chrono::milliseconds budget) const {
  context.set_deadline(std::chrono::system_clock::now() + budget);
  if (app_.uses_emulator()) context.AddMetadata("authorization", "Bearer owner");
  context.AddMetadata("google-cloud-resource-prefix", app_.database_name());
  context.AddMetadata("x-goog-request-params", "database=" + percent_encode_param(app_.database_name()));
}

template <typename Attempt>
void FirestoreClient::run(const std::string& what, Attempt attempt) {
  using Clock = RetrySchedule::Clock;
  static thread_local std::mt19937_64 seeds{std::random_device{}()};
  RetrySchedule schedule(app_.retry_policy(), Clock::now(), seeds());
  for (;;) {
    grpc::ClientContext context;
    prepare(context, schedule.attempt_budget(Clock::now(), app_.deadline()));
    const grpc::Status status = attempt(context);
    if (status.ok()) return;
    after_failure(status);
    const std::optional<std::chrono::milliseconds> pause = schedule.next_pause(status.error_code(), Clock::now());
    if (!pause) throw status_error(status, app_.target());
    LOG_INFO("{}: attempt {} failed, trying again in {} ms: {}", what, schedule.failures(), pause->count(),
             describe_status(status, app_.target()));
    reconnect_within(*pause);
  }
}

void FirestoreClient::reconnect_within(std::chrono::milliseconds pause) {
  pause_before_repetition(*app_.channel(), pause);
}

std::optional<Value> FirestoreClient::get_document(const std::string& relative_path) {
  StoredDocument stored = std::move(get_documents({document_name(relative_path)}).at(0));
  if (!stored.exists) return std::nullopt;
  try {
    return from_store_fields(stored.document.fields());
  } catch (const ValueError& e) {
    throw StoreError(std::string("document ") + relative_path + ": " + e.what());
  }
}

std::vector<StoredDocument> FirestoreClient::get_documents(const std::vector<std::string>& names, bool single_attempt) {
  v1::BatchGetDocumentsRequest request;
  request.set_database(app_.database_name());
  std::map<std::string, std::optional<StoredDocument>> answers;
  for (const std::string& name : names)
    if (answers.emplace(name, std::nullopt).second) request.add_documents(name);

  const std::string what =
      names.size() == 1 ? "Firestore " + names[0].substr(std::min(names[0].size(), app_.documents_root().size() + 1))
                        : "Firestore BatchGetDocuments";
  auto attempt = [&](grpc::ClientContext& context) {
    for (auto& [name, answer] : answers) answer.reset();
    auto reader = stub_->BatchGetDocuments(&context, request);
    v1::BatchGetDocumentsResponse response;
    while (reader->Read(&response)) {
      if (response.has_found()) {
        auto it = answers.find(response.found().name());
        if (it != answers.end()) it->second = StoredDocument{true, std::move(*response.mutable_found())};
      } else if (response.result_case() == v1::BatchGetDocumentsResponse::kMissing) {
        auto it = answers.find(response.missing());
        if (it != answers.end()) {
          it->second = StoredDocument{};
          it->second->document.set_name(response.missing());
        }
      }
    }
    return reader->Finish();
  };
  if (single_attempt) {
    grpc::ClientContext context;
    prepare(context, app_.deadline());
    const grpc::Status status = attempt(context);
    if (!status.ok()) {
      after_failure(status);
      throw status_error(status, app_.target());
    }
  } else {
    run(what, attempt);
  }
  std::vector<StoredDocument> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    const auto& answer = answers.at(name);
    if (!answer) throw StoreError("the store sent no answer for the document " + name);
    out.push_back(*answer);
  }
  return out;
}

void FirestoreClient::commit(const std::vector<v1::Write>& writes) {
  v1::CommitRequest request;
  request.set_database(app_.database_name());
  for (const auto& w : writes) *request.add_writes() = w;
  run("Firestore Commit", [&](grpc::ClientContext& context) {
    v1::CommitResponse response;
    return stub_->Commit(&context, request, &response);
  });
}

void FirestoreClient::commit_confirmed(const std::vector<v1::Write>& writes) {
  try {
    commit(writes);
  } catch (const StoreError& e) {
    if (!e.unreachable() || writes.empty()) throw;
    std::vector<StoredDocument> stored;
    try {
      std::vector<std::string> names;
      for (const auto& w : writes)
        if (w.has_update()) names.push_back(w.update().name());
      stored = get_documents(names, /*single_attempt=*/true);
    } catch (const StoreError& read) {
      LOG_INFO("Firestore Commit: the written documents could not be read back: {}", read.what());
      throw e;
    }
    if (!documents_hold(writes, stored)) throw;
    LOG_INFO("{}{}", cLOG_BATCH_CONFIRMED_BY_READING, e.what());
  }
}

}  // namespace serindo::store
