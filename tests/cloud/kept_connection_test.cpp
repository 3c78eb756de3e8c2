#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "cloud/http_client.h"
#include "shared/const_data.h"
#include "support.h"

namespace serindo::cloud {
namespace {

// A local HTTPS server with a certificate made for 127.0.0.1, counting the
// connections its requests arrive on.
class CountingTlsServer {
 public:
  explicit CountingTlsServer(const testing::TempDir& dir, std::size_t requests_per_connection = 100) {
    cert_ = dir.file("cert.pem");
    const std::string key = dir.file("key.pem");
    if (testing::run_program({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert_,
                              "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}) != 0)
      throw std::runtime_error("openssl could not make a test certificate");
    server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key.c_str());
    server_->set_keep_alive_max_count(requests_per_connection);
    server_->Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        peers_.insert(req.remote_addr + ":" + std::to_string(req.remote_port));
      }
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

 private:
  std::string cert_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::set<std::string> peers_;
};

TEST(KeptConnection, ConsecutiveRequestsShareOneTlsConnection) {
  testing::TempDir dir;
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
  testing::TempDir dir;
  CountingTlsServer server(dir, /*requests_per_connection=*/2);
  HttpClient client(server.cert());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(client.post(server.url(), "text/plain", "x").body, "x") << i;
  EXPECT_EQ(server.connections(), 3u);
  EXPECT_EQ(client.connections_opened(), 3);
}

TEST(KeptConnection, ThreadsTakeTurnsOnTheOneConnection) {
  testing::TempDir dir;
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
  EXPECT_EQ(server.connections(), 1u);
}

TEST(KeptConnection, CertificatesAreStillVerified) {
  testing::TempDir dir;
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
  testing::TempDir dir, other_dir;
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
