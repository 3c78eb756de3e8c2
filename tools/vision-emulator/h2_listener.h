#pragma once

// HTTP/2 over TLS (ALPN "h2", as Google's front ends speak it) on a loopback
// port, for the emulator's --protocol h2: every request is a stream, and the
// streams of one connection are served side by side, each on a thread of its
// own, so two requests multiplexed on one connection are answered as two
// connections would be. A client that does not offer h2 is refused in the
// handshake. Requests and answers are cpp-httplib's types, so the emulator's
// handlers serve both protocols.

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace serindo::vision_emulator {

class H2Listener {
 public:
  // Serves one complete request (any thread); too_large: its body went over
  // max_body and was cut there. Exceptions become a 500.
  using Handler = std::function<void(const httplib::Request&, bool too_large, httplib::Response&)>;

  // cert_file: a PEM certificate chain for the address; key_file: its key.
  // Throws std::runtime_error when they cannot be used.
  H2Listener(Handler handler, std::size_t max_body, const std::string& cert_file, const std::string& key_file);
  ~H2Listener();  // stops and joins every connection
  H2Listener(const H2Listener&) = delete;
  H2Listener& operator=(const H2Listener&) = delete;

  // Binds host:port (0 = any free port) and returns the port. Throws.
  int bind(const std::string& host, int port);
  // Accepts connections until stop(); each is served on a thread of its own.
  void serve();
  void stop();  // from any thread

 private:
  void serve_connection(int fd);

  const Handler handler_;
  const std::size_t max_body_;
  void* tls_ = nullptr;  // the SSL_CTX: read-only once made
  int listen_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;  // guards connections_ (the accepting thread and the destructor)
  std::list<std::thread> connections_;
};

}  // namespace serindo::vision_emulator
