// The real-service path of the store: TLS, a service-account token from the
// key's token_uri on every call, and Google's routing headers, against a
// local TLS server that speaks Firestore's gRPC API and a local token service.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "firestore_emulator.h"
#include "support/temp_dir.h"
#include "google/firestore/v1/firestore.grpc.pb.h"
#include "shared/const_data.h"
#include "store/firestore_client.h"
#include "store/ve_db.h"

namespace serindo {
namespace {

namespace v1 = google::firestore::v1;
using namespace std::chrono_literals;

// Returns the whole file as text. A file that cannot be opened gives an empty string, not an
// error, so a missing key or certificate shows up only where the text is used.
std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Stands in for Google's token service: hands out numbered tokens that live
// `lifetime` seconds, or refuses every grant.
class TokenService {
 public:
  // The port is bound here and only the accept loop runs on the thread, so url() is already valid
  // when the constructor returns.
  TokenService() {
    server_.Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Recorded before the refusal is looked at, so claims() also lists the assertions of refused
      // grants.
      assertions_.push_back(req.get_param_value("assertion"));
      if (refuse_) {
        res.status = 400;
        res.set_content(R"({"error": "invalid_grant", "error_description": "Invalid JWT Signature."})",
                        "application/json");
        return;
      }
      // Counts granted tokens only. The first is numbered 1, so the number in an authorization
      // header tells a reused token from a newly fetched one.
      ++issued_;
      Value body = {{"access_token", "ya29.stand-in-" + std::to_string(issued_)},
                    {"expires_in", lifetime_},
                    {"token_type", "Bearer"}};
      res.set_content(body.dump(), "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stop() makes listen_after_bind return, which lets the join finish. Without the join,
  // destroying a running std::thread would end the process.
  ~TokenService() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/token"; }
  void set_lifetime(int seconds) {
    std::lock_guard lock(mutex_);
    lifetime_ = seconds;
  }
  void refuse() {
    std::lock_guard lock(mutex_);
    refuse_ = true;
  }
  // The claims of every assertion received.
  std::vector<Value> claims() {
    std::lock_guard lock(mutex_);
    std::vector<Value> out;
    for (const auto& a : assertions_) {
      // A JWT is header.payload.signature, and the part between the two dots is decoded. For
      // "aa.bbb.cc" the dots are at 2 and 6, so substr(3, 3) gives "bbb". The signature is not
      // checked here.
      auto first = a.find('.');
      auto second = a.find('.', first + 1);
      auto payload = base64url_decode(a.substr(first + 1, second - first - 1));
      // Parsing without exceptions keeps one entry per assertion, in order of arrival: text that
      // is not JSON becomes a discarded value, and a payload that does not decode becomes null.
      out.push_back(payload ? Value::parse(*payload, nullptr, false) : Value());
    }
    return out;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;  // guards the fields below (handlers run on the server's threads)
  std::vector<std::string> assertions_;
  int issued_ = 0;
  int lifetime_ = 3600;
  bool refuse_ = false;
};

// Stands in for firestore.googleapis.com: TLS with a certificate for
// "localhost", every document missing, every commit accepted; it keeps the
// request headers of every call.
class FirestoreStandIn final : public v1::Firestore::Service {
 public:
  // Writes a P-256 key and a self-signed certificate into `dir`, which must exist, then serves on
  // a free port that gRPC stores in port_. The file names are fixed, so two instances need
  // different directories.
  explicit FirestoreStandIn(const std::string& dir) {
    const std::string key = dir + "/tls.key", cert = dir + "/tls.crt";
    testsupport::run_program(
        {"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", key}, {}, "");
    testsupport::run_program({"openssl", "req", "-x509", "-key", key, "-out", cert, "-days", "1", "-subj",
                              "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"},
                             {}, "");
    cert_pem_ = read_text(cert);
    grpc::SslServerCredentialsOptions tls;
    tls.pem_key_cert_pairs.push_back({read_text(key), cert_pem_});
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(tls), &port_);
    builder.RegisterService(this);
    server_ = builder.BuildAndStart();
  }
  // Calls still running get two seconds before they are cancelled. The shutdown has to happen in
  // the destructor body: mutex_ and calls_ are declared after server_ and so are destroyed before
  // it, while handlers still use them.
  ~FirestoreStandIn() override { server_->Shutdown(std::chrono::system_clock::now() + 2s); }

  std::string target() const { return "localhost:" + std::to_string(port_); }
  const std::string& cert_pem() const { return cert_pem_; }
  std::vector<std::multimap<std::string, std::string>> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  grpc::Status BatchGetDocuments(grpc::ServerContext* context, const v1::BatchGetDocumentsRequest* request,
                                 grpc::ServerWriter<v1::BatchGetDocumentsResponse>* writer) override {
    record(*context);
    // Answers once for each requested name, so a read ends as a document that is known to be
    // missing and not as an empty stream.
    for (const auto& name : request->documents()) {
      v1::BatchGetDocumentsResponse response;
      response.set_missing(name);
      writer->Write(response);
    }
    return grpc::Status::OK;
  }
  grpc::Status Commit(grpc::ServerContext* context, const v1::CommitRequest*, v1::CommitResponse*) override {
    record(*context);
    return grpc::Status::OK;
  }

 private:
  // The metadata views belong to the call, so they are copied into strings that outlive it. A
  // multimap keeps repeated headers, which lets a test notice a token sent twice.
  void record(const grpc::ServerContext& context) {
    std::multimap<std::string, std::string> headers;
    for (const auto& [k, v] : context.client_metadata())
      headers.emplace(std::string(k.data(), k.size()), std::string(v.data(), v.size()));
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(headers));
  }

  int port_ = 0;
  std::string cert_pem_;
  std::unique_ptr<grpc::Server> server_;
  std::mutex mutex_;  // guards calls_ (handlers run on gRPC's threads)
  std::vector<std::multimap<std::string, std::string>> calls_;
};

// Gives "" for an absent header and one value for a repeated one, so a test that cares about
// repetition must also use count(). Keys must be given in lower case, as gRPC carries them.
std::string header(const std::multimap<std::string, std::string>& headers, const std::string& key) {
  auto it = headers.find(key);
  return it == headers.end() ? "" : it->second;
}

// Each test gets a new instance, so token numbers and recorded calls start from nothing. The
// member order matters: dir_ is read from tmp_, and the directory is removed only after everything
// declared below it is gone.
class RealServicePath : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key's token_uri names the local token service.
    key_ = dir_ + "/firebase.json";
    // The project id written into the key is the one the routing headers are expected to carry.
    testsupport::run_program({SERINDO_MAKE_SERVICE_ACCOUNT, key_, tokens_.url(), "serindo-prod"}, {}, "");
    firestore_ = std::make_unique<FirestoreStandIn>(dir_);
  }
  void TearDown() override {
    firestore_.reset();
  }
  std::unique_ptr<VeDB> open() {
    store::StoreOptions options;
    options.emulator_host = "";  // the real-service path, whatever the environment says
    options.service_target = firestore_->target();
    options.tls_root_certs = firestore_->cert_pem();
    options.deadline = 5s;
    return std::make_unique<VeDB>(key_, options);
  }

  testsupport::TempDir tmp_{"serindo-store"};
  const std::string dir_ = tmp_.path().string();
  std::string key_;
  TokenService tokens_;
  std::unique_ptr<FirestoreStandIn> firestore_;
};

TEST_F(RealServicePath, EveryCallCarriesAFreshEnoughTokenForTheDatastoreScopeAndTheRoutingHeaders) {
  tokens_.set_lifetime(2);  // refreshed once half of it has passed
  auto db = open();
  EXPECT_EQ(db->get_odin_guild_info(DiscordServerId::from_number(123456789012345678ULL).value()).outcome(),
            StoreOutcome::missing);
  // With a 2 s lifetime, 1.5 s is past the halfway point at 1 s but before the token expires. A
  // second token therefore shows an early refresh, not just the replacement of an expired token.
  std::this_thread::sleep_for(1500ms);
  // Even an empty record list is expected to send a commit, which makes the second recorded call.
  EXPECT_TRUE(db->set_guild_interval_boss_time(DiscordServerId::from_text("123456789012345678").value(), {}).ok());

  auto calls = firestore_->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(header(calls[0], "authorization"), "Bearer ya29.stand-in-1");
  EXPECT_EQ(header(calls[1], "authorization"), "Bearer ya29.stand-in-2");
  for (const auto& call : calls) {
    EXPECT_EQ(call.count("authorization"), 1u);
    // The resource prefix carries the database name as it is, while the request parameters are
    // percent-encoded: "(default)" becomes "%28default%29".
    EXPECT_EQ(header(call, "google-cloud-resource-prefix"), "projects/serindo-prod/databases/(default)");
    EXPECT_EQ(header(call, "x-goog-request-params"), "database=projects/serindo-prod/databases/%28default%29");
  }
  auto claims = tokens_.claims();
  // One grant for each of the two tokens: neither call asked for more than it needed.
  ASSERT_EQ(claims.size(), 2u);
  for (const auto& c : claims) {
    EXPECT_EQ(c.value("scope", ""), "https://www.googleapis.com/auth/datastore");
    EXPECT_EQ(c.value("aud", ""), tokens_.url());
  }
}

TEST_F(RealServicePath, ARefusedGrantIsAFailureAndSendsNothing) {
  // Set before the client is opened, so no earlier token can be at hand for either call.
  tokens_.refuse();
  auto db = open();
  // gRPC reports a call whose credentials could not be had as UNAVAILABLE;
  // it is never taken for a missing document.
  for (StoreOutcome outcome :
       {db->get_control_version().outcome(),
        db->set_guild_interval_boss_time(DiscordServerId::from_text("123456789012345678").value(), {}).outcome()})
    EXPECT_EQ(outcome, StoreOutcome::unreachable);
  // Both operations must fail on the client's side, before a request reaches the service.
  EXPECT_TRUE(firestore_->calls().empty());
}

TEST_F(RealServicePath, AServerWhoseCertificateDoesNotChainToTheRootsIsRefused) {
  store::StoreOptions options;
  options.emulator_host = "";
  options.service_target = firestore_->target();
  // Another self-signed certificate as the only root.
  std::string other = dir_ + "/other";
  std::filesystem::create_directory(other);
  // This server is never called. It is here for its certificate, which names localhost too, so the
  // host name matches and only the chain to the root can fail.
  FirestoreStandIn stranger(other);
  options.tls_root_certs = stranger.cert_pem();
  options.deadline = 5s;
  VeDB db(key_, options);
  const auto list = db.get_odin_data_chap_boss_list();
  EXPECT_FALSE(list.ok());
  // Told as a connection that could not be verified, with the service's
  // address and the TLS library's reason.
  EXPECT_EQ(list.error().rfind(std::string("UNAVAILABLE: ") + cMSG_TLS_NOT_VERIFIED + firestore_->target() + " (", 0),
            0u)
      << list.error();
  // The check above is a prefix test, since rfind from position 0 can match only at the start. It
  // ends at the opening bracket, and of the reason that follows only this phrase is required.
  EXPECT_NE(list.error().find("certificate verify failed"), std::string::npos) << list.error();
  // The handshake fails first, so no call, and no token with it, reaches the server.
  EXPECT_TRUE(firestore_->calls().empty());
}

// The special wording needs both the UNAVAILABLE code and the verify failure in the text. The
// first case has both: the text up to "Ssl handshake failed: " is dropped and the rest goes in
// brackets after the target. A handshake broken for another reason, a plain connection failure,
// and the same phrase under PERMISSION_DENIED all keep their message unchanged behind the code's
// name.
TEST(StoreStatus, OnlyACertificateThatDidNotVerifyIsToldAsAnUnverifiedConnection) {
  struct Case {
    grpc::Status status;
    std::string text;
  } cases[] = {
      {{grpc::StatusCode::UNAVAILABLE,
        "failed to connect to all addresses; last error: UNKNOWN: ipv4:1.2.3.4:443: Ssl handshake failed: "
        "SSL_ERROR_SSL: error:0A000086:SSL routines::certificate verify failed"},
       std::string("UNAVAILABLE: ") + cMSG_TLS_NOT_VERIFIED +
           "firestore.googleapis.com:443 (SSL_ERROR_SSL: error:0A000086:SSL routines::certificate verify failed)"},
      {{grpc::StatusCode::UNAVAILABLE, "ipv4:1.2.3.4:443: Ssl handshake failed: SSL_ERROR_SYSCALL"},
       "UNAVAILABLE: ipv4:1.2.3.4:443: Ssl handshake failed: SSL_ERROR_SYSCALL"},
      {{grpc::StatusCode::UNAVAILABLE, "failed to connect to all addresses"},
       "UNAVAILABLE: failed to connect to all addresses"},
      {{grpc::StatusCode::PERMISSION_DENIED, "certificate verify failed"},
       "PERMISSION_DENIED: certificate verify failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(store::describe_status(c.status, store::kFirestoreTarget), c.text);
}

}  // namespace
}  // namespace serindo
