#pragma once

// The emulator's HTTP side: the token endpoint and images:annotate on one
// loopback port in plain HTTP/1.1 (cpp-httplib, keep-alive), and, when a TLS
// certificate is given, the same on a second port in HTTPS with HTTP/2 only
// (h2_listener.h), as Google's front ends speak it.

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cloud/service_account.h"
#include "grant_check.h"
#include "reader_pool.h"
#include "text_reader.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace serindo::vision_emulator {

class H2Listener;

struct ServerOptions {
  std::vector<cloud::ServiceAccountKey> keys;  // the accounts whose grants are honoured
  std::chrono::seconds token_lifetime{3600};   // of every access token issued
  std::string tessdata_dir;                    // empty = Tesseract's default
  std::string languages = "kor";
  std::string characters = kGameCharacters;  // empty = any
  std::chrono::milliseconds latency{0};      // added before every answer leaves
  std::size_t max_readers = 16;              // images of one request read side by side
  // PEM files: with both, the routes are also served over HTTPS with HTTP/2
  // on a port of their own (bind_h2).
  std::string tls_cert, tls_key;
};

class Server {
 public:
  explicit Server(ServerOptions options);  // loads Tesseract; throws std::runtime_error
  ~Server();

  // Binds host:port (0 = any free port) and returns the port. Throws.
  int bind(const std::string& host, int port);
  // The HTTPS / HTTP/2 port (0 = any free port), after bind; throws without
  // a certificate.
  int bind_h2(const std::string& host, int port);
  // Serves until stop(); call after bind.
  void serve();
  void stop();  // from any thread

  // Requests answered so far at /token with a token (for the log).
  int tokens_issued() const;

  // What the server has served since it started: the connections that carried
  // images:annotate requests, those requests and the images in them.
  struct Counts {
    int connections = 0;
    int annotate_requests = 0;
    int images = 0;
  };
  Counts counts() const;

 private:
  void install_routes();
  // The routes, for either protocol.
  void serve_counts(const httplib::Request& req, httplib::Response& res);
  void serve_token(const httplib::Request& req, httplib::Response& res);
  void serve_annotate(const httplib::Request& req, httplib::Response& res);
  void serve_h2(const httplib::Request& req, bool too_large, httplib::Response& res);
  static void serve_error(const httplib::Request& req, httplib::Response& res);
  static void serve_exception(httplib::Response& res, std::exception_ptr ep);
  std::optional<GrantChecker::Refusal> check_grant(const std::string& assertion, std::vector<std::string>& scopes);
  std::string issue_token(bool for_vision);
  enum class TokenState { unknown, expired, no_vision_scope, good };
  TokenState token_state(const std::string& token);

  ServerOptions options_;
  ReaderPool readers_;
  std::unique_ptr<httplib::Server> http_;
  std::unique_ptr<H2Listener> h2_;  // beside http_, when a certificate is given
  // Created by bind, when the own token URL is known; read-only afterwards.
  std::vector<std::unique_ptr<GrantChecker>> grants_;
  int port_ = 0;

  struct Issued {
    std::chrono::steady_clock::time_point expiry;
    bool for_vision = false;  // granted a scope that covers Cloud Vision
  };
  mutable std::mutex tokens_mutex_;       // guards the two fields below (server threads)
  std::map<std::string, Issued> tokens_;  // issued, not yet purged
  int issued_ = 0;

  void count_request(const std::string& remote_addr, int remote_port, int images);
  mutable std::mutex counts_mutex_;  // guards the two fields below (server threads)
  std::set<std::string> peers_;      // address:port of every connection seen
  Counts counts_;
};

}  // namespace serindo::vision_emulator
