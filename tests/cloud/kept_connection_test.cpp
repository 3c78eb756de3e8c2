#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "cloud/http_client.h"
#include "h2_listener.h"
#include "shared/const_data.h"
#include "support.h"

namespace serindo::cloud {
namespace {

// A self-signed certificate for 127.0.0.1 and its key.
struct TestCertificate {
  explicit TestCertificate(const testsupport::TempDir& dir) : cert(dir.file("cert.pem")), key(dir.file("key.pem")) {
    if (testsupport::run_program({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                                  cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                  "subjectAltName=IP:127.0.0.1"}) != 0)
      throw std::runtime_error("openssl could not make a test certificate");
  }
  std::string cert, key;
};

// A local HTTPS server (HTTP/1.1 only) with a certificate made for 127.0.0.1,
// counting the connections its requests arrive on.
class CountingTlsServer {
 public:
  explicit CountingTlsServer(const testsupport::TempDir& dir, std::size_t requests_per_connection = 100) {
    const TestCertificate made(dir);
    cert_ = made.cert;
    server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), made.key.c_str());
    server_->set_keep_alive_max_count(requests_per_connection);
    server_->new_task_queue = [] { return new httplib::ThreadPool(8); };
    server_->Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      std::function<void(const httplib::Request&, httplib::Response&)> handler;
      {
        std::lock_guard lock(mutex_);
        peers_.insert(req.remote_addr + ":" + std::to_string(req.remote_port));
        handler = handler_;
      }
      if (handler) return handler(req, res);
      res.set_content(req.body, "text/plain");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~CountingTlsServer() {
    server_->stop();
    thread_.join();
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/echo"; }
  const std::string& cert() const { return cert_; }
  std::size_t connections() {
    std::lock_guard lock(mutex_);
    return peers_.size();
  }
  // Serves /echo with handler instead (nullptr: echo again).
  void on_echo(std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }

 private:
  std::function<void(const httplib::Request&, httplib::Response&)> handler_;
  std::string cert_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::set<std::string> peers_;
};

TEST(KeptConnection, ConsecutiveRequestsShareOneTlsConnection) {
  testsupport::TempDir dir;
  CountingTlsServer server(dir);
  HttpClient client(server.cert());
  for (int i = 0; i < 5; ++i) {
    HttpResponse r = client.post(server.url(), "text/plain", "request " + std::to_string(i));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "request " + std::to_string(i));
  }
  EXPECT_EQ(server.connections(), 1u);
  EXPECT_EQ(client.connections_opened(), 1);

  // Unrelated requests each pay a connection of their own.
  HttpClient other(server.cert());
  other.post(server.url(), "text/plain", "x");
  EXPECT_EQ(server.connections(), 2u);
}

TEST(KeptConnection, AServerThatClosesTheConnectionGetsANewOneWithoutAnError) {
  testsupport::TempDir dir;
  CountingTlsServer server(dir, /*requests_per_connection=*/2);
  HttpClient client(server.cert());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(client.post(server.url(), "text/plain", "x").body, "x") << i;
  EXPECT_EQ(server.connections(), 3u);
  EXPECT_EQ(client.connections_opened(), 3);
}

// Holds each request until `count` requests are in the server at once (or a
// few seconds have passed): a client that sends one request after another
// gets 504 for the first.
class Rendezvous {
 public:
  explicit Rendezvous(int count) : count_(count) {}
  void serve(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex_);
    peers_.insert(req.remote_addr + ":" + std::to_string(req.remote_port));
    ++arrived_;
    changed_.notify_all();
    const bool met = changed_.wait_for(lock, std::chrono::seconds(5), [&] { return arrived_ >= count_; });
    res.status = met ? 200 : 504;
    res.set_content(req.body, "text/plain");
  }
  std::size_t connections() {
    std::lock_guard lock(mutex_);
    return peers_.size();
  }

 private:
  const int count_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  std::set<std::string> peers_;
};

// Posts `body` from n threads at once; the answers in thread order.
std::vector<HttpResponse> post_side_by_side(HttpClient& client, const std::string& url, int n) {
  std::vector<HttpResponse> answers(n);
  std::vector<std::thread> threads;
  for (int t = 0; t < n; ++t)
    threads.emplace_back([&, t] {
      try {
        answers[t] = client.post(url, "text/plain", "request " + std::to_string(t));
      } catch (const HttpError& e) {
        answers[t].body = e.what();
      }
    });
  for (auto& t : threads) t.join();
  return answers;
}

TEST(KeptConnection, RequestsFromTwoThreadsAreInFlightTogetherOnAConnectionEachOverHttp1) {
  testsupport::TempDir dir;
  CountingTlsServer server(dir);  // HTTP/1.1 over TLS
  Rendezvous both(2);
  server.on_echo([&](const httplib::Request& req, httplib::Response& res) { both.serve(req, res); });
  HttpClient client(server.cert());
  const auto answers = post_side_by_side(client, server.url(), 2);
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(answers[t].status, 200) << answers[t].body;
    EXPECT_EQ(answers[t].body, "request " + std::to_string(t));
  }
  EXPECT_EQ(both.connections(), 2u);
  EXPECT_EQ(client.connections_opened(), 2);
  // Both connections are kept: the next requests open none.
  server.on_echo(nullptr);
  for (const HttpResponse& r : post_side_by_side(client, server.url(), 2)) EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(client.post(server.url(), "text/plain", "x").body, "x");
  EXPECT_EQ(client.connections_opened(), 2);
}

TEST(KeptConnection, RequestsFromTwoThreadsAreMultiplexedOnOneHttp2Connection) {
  testsupport::TempDir dir;
  const TestCertificate cert(dir);
  Rendezvous both(2);
  vision_emulator::H2Listener server(
      [&](const httplib::Request& req, bool, httplib::Response& res) { both.serve(req, res); }, 1 << 20, cert.cert,
      cert.key);
  const int port = server.bind("127.0.0.1", 0);
  std::thread serving([&] { server.serve(); });
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/echo";
  HttpClient client(cert.cert);
  const auto answers = post_side_by_side(client, url, 2);
  server.stop();
  serving.join();
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(answers[t].status, 200) << answers[t].body;
    EXPECT_EQ(answers[t].body, "request " + std::to_string(t));
  }
  EXPECT_EQ(both.connections(), 1u);
  EXPECT_EQ(client.connections_opened(), 1);
}

TEST(KeptConnection, ManyThreadsShareTheKeptConnections) {
  testsupport::TempDir dir;
  CountingTlsServer server(dir);
  HttpClient client(server.cert());
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        const std::string body = std::to_string(t) + "/" + std::to_string(i);
        if (client.post(server.url(), "text/plain", body).body == body) ++answered;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(answered.load(), 20);
  // At most one connection per request in flight, kept for the next ones.
  EXPECT_LE(server.connections(), 4u);
  EXPECT_EQ(client.connections_opened(), static_cast<long>(server.connections()));
}

TEST(KeptConnection, CertificatesAreStillVerified) {
  testsupport::TempDir dir;
  CountingTlsServer server(dir);
  HttpClient client;  // the system's certificates: the test certificate is not among them
  EXPECT_THROW(client.post(server.url(), "text/plain", "x"), HttpError);
  // The failure leaves the client usable.
  EXPECT_THROW(client.post(server.url(), "text/plain", "x"), HttpError);
}

// A certificate that does not chain to the trusted roots: the request fails
// before anything is sent, and the error says the connection could not be
// verified, with the host and the TLS library's reason.
TEST(TlsRefusal, AnUnverifiedServerIsToldAsSuchWithTheHostAndTheReason) {
  testsupport::TempDir dir, other_dir;
  CountingTlsServer server(dir);
  CountingTlsServer stranger(other_dir);  // only its certificate is used: another root
  HttpClient client(stranger.cert());
  try {
    client.post(server.url(), "text/plain", "x");
    ADD_FAILURE() << "the request was made";
  } catch (const HttpError& e) {
    const std::string what = e.what();
    const std::string host = server.url().substr(8, server.url().find("/echo") - 8);
    EXPECT_NE(what.find(std::string(cMSG_TLS_NOT_VERIFIED) + host + " (SSL certificate problem: "), std::string::npos)
        << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
  }
  EXPECT_EQ(server.connections(), 0u);
}

}  // namespace
}  // namespace serindo::cloud
