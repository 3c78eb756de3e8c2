#pragma once

// The emulator's HTTP side: the token endpoint and images:annotate on one
// loopback port.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "cloud/service_account.h"
#include "grant_check.h"
#include "text_reader.h"

namespace httplib {
class Server;
}

namespace serindo::vision_emulator {

struct ServerOptions {
  cloud::ServiceAccountKey key;               // the one account whose grants are honoured
  std::chrono::seconds token_lifetime{3600};  // of every access token issued
  std::string tessdata_dir;                   // empty = Tesseract's default
  std::string languages = "kor";
};

class Server {
 public:
  explicit Server(ServerOptions options);  // loads Tesseract; throws std::runtime_error
  ~Server();

  // Binds 127.0.0.1:port (0 = any free port) and returns the port. Throws.
  int bind(int port);
  // Serves until stop(); call after bind.
  void serve();
  void stop();  // from any thread

  // Requests answered so far at /token with a token (for the log).
  int tokens_issued() const;

 private:
  void install_routes();
  std::string issue_token();
  bool token_valid(const std::string& token);

  ServerOptions options_;
  TextReader reader_;
  std::unique_ptr<httplib::Server> http_;
  std::unique_ptr<GrantChecker> grants_;  // created at bind, when the own token URL is known
  int port_ = 0;

  mutable std::mutex tokens_mutex_;                                      // guards the two fields below
  std::map<std::string, std::chrono::steady_clock::time_point> tokens_;  // token -> expiry
  int issued_ = 0;
};

}  // namespace serindo::vision_emulator
