/*
 * Terminates TLS and speaks HTTP/2 through nghttp2, handing complete requests to the handler as
 * cpp-httplib objects. H2Listener::serve() starts a thread per accepted socket, and that thread
 * loops in Connection::run(): poll, decrypt, feed nghttp2, submit finished answers, send. The
 * nghttp2 callbacks gather a request in its Stream, and the frame that ends it starts a worker
 * thread. The worker passes the filled response back through a locked queue and an eventfd, so the
 * session itself needs no lock. bind() has to come before serve(), and stop() merely raises a flag
 * that both loops test on each turn.
 */
#include "h2_listener.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nghttp2/nghttp2.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace serindo::vision_emulator {
namespace {

constexpr int kPollMs = 200;  // how soon a stop is noticed
// Flow-control window in bytes (16 MiB), used for single streams and for the whole connection.
// With the protocol's default of 65535 bytes, a large upload would keep stopping to wait for
// window updates.
constexpr std::int32_t kWindow = 16 * 1024 * 1024;

struct Stream {
  std::int32_t id = 0;
  httplib::Request req;
  httplib::Response res;
  // Once set it stays set: later chunks are dropped even if they would fit, so the body has no
  // gaps in the middle.
  bool too_large = false;
  std::size_t sent = 0;  // of res.body
};

// One client connection, served on its own thread. Every nghttp2 call runs on
// that thread; the handler threads only fill their stream's response and queue
// it (ready_, under ready_mutex_), waking the connection through an eventfd.
class Connection {
 public:
  // Takes ownership of fd. The handler and the stop flag are held by reference, so the listener
  // has to outlive the connection.
  Connection(int fd, SSL_CTX* tls, const H2Listener::Handler& handler, std::size_t max_body,
             const std::atomic<bool>& stopping)
      : fd_(fd),
        ssl_(SSL_new(tls)),
        handler_(handler),
        max_body_(max_body),
        stopping_(stopping),
        wake_(eventfd(0, EFD_CLOEXEC)) {
    // The peer is looked up once, as numbers, so no name resolution can stall the thread. If it
    // fails, the host stays empty and the port 0.
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    char host[NI_MAXHOST] = {}, port[NI_MAXSERV] = {};
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
        getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, host, sizeof host, port, sizeof port,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
      peer_host_ = host;
      peer_port_ = std::atoi(port);
    }
  }
  // Workers are joined first because they still use the queue and the eventfd, so a running
  // handler holds up the teardown. SSL_free does not close a descriptor given by SSL_set_fd, hence
  // the separate close at the end.
  ~Connection() {
    for (auto& [id, t] : workers_) t.join();
    if (session_) nghttp2_session_del(session_);
    if (ssl_) SSL_free(ssl_);
    if (wake_ >= 0) close(wake_);
    close(fd_);
  }

  void run() {
    if (wake_ < 0 || !ssl_ || SSL_set_fd(ssl_, fd_) != 1) return;
    if (SSL_accept(ssl_) != 1) {
      std::cerr << "vision-emulator: TLS handshake failed (HTTP/2 is spoken after ALPN \"h2\" only)" << std::endl;
      return;
    }
    if (!start()) return;
    std::vector<std::uint8_t> buffer(64 * 1024);
    while (!stopping_) {
      // Both are false once the session is over, for example after a GOAWAY with no streams left.
      if (!nghttp2_session_want_read(session_) && !nghttp2_session_want_write(session_)) return;
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
      // poll sees the socket, not OpenSSL's buffer. Without this test, bytes already decrypted
      // could sit there until the client sends more. The zero timeout still lets the same turn
      // look at the eventfd.
      const bool buffered = SSL_pending(ssl_) > 0;  // decrypted already: no need to wait for the socket
      if (poll(fds, 2, buffered ? 0 : kPollMs) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (buffered || (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        const int n = SSL_read(ssl_, buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0) return;  // the client closed the connection
        // The callbacks run inside this call, so worker threads may have been started by the time
        // it returns.
        if (nghttp2_session_mem_recv(session_, buffer.data(), static_cast<std::size_t>(n)) < 0) return;
      }
      if (fds[1].revents & POLLIN) {
        // Reading an eventfd returns the sum of the writes and resets it: three answers queued
        // since the last turn give count 3 and one wake. The read comes before the queue is
        // emptied, so an answer queued later raises the eventfd again.
        std::uint64_t count = 0;
        if (read(wake_, &count, sizeof count) < 0 && errno != EAGAIN) return;
        answer_ready();
      }
      // Needed on every turn, not just after answers: received frames make nghttp2 queue
      // acknowledgements and window updates too.
      if (!flush()) return;
    }
  }

 private:
  bool start() {
    nghttp2_session_callbacks* callbacks = nullptr;
    if (nghttp2_session_callbacks_new(&callbacks) != 0) return false;
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, on_begin_headers);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, on_header);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, on_data);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, on_frame);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, on_close);
    const int rv = nghttp2_session_server_new(&session_, callbacks, this);
    // The session has copied the callbacks, so they can go whether or not it was created.
    nghttp2_session_callbacks_del(callbacks);
    if (rv != 0) return false;
    // At most 100 requests may be open at once on a connection, which also limits the worker
    // threads started for them.
    const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100},
                                               {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, kWindow}};
    if (nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, 2) != 0) return false;
    // The setting above covers streams alone. The connection's own window, addressed as stream 0,
    // has to be raised separately.
    nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0, kWindow);
    return flush();
  }

  // Writes whatever the session has to send.
  bool flush() {
    for (;;) {
      const std::uint8_t* data = nullptr;
      // The data belongs to the session and is valid until the next call, so it is written out
      // before looping. Zero means nothing is left to send.
      const ssize_t n = nghttp2_session_mem_send(session_, &data);
      if (n < 0) return false;
      if (n == 0) return true;
      std::size_t written = 0;
      // Without partial-write mode, a blocking SSL_write_ex succeeds only when all n bytes are
      // written, so written needs no check.
      if (SSL_write_ex(ssl_, data, static_cast<std::size_t>(n), &written) != 1) return false;
    }
  }

  void answer_ready() {
    std::vector<std::shared_ptr<Stream>> ready;
    {
      // The queue is swapped out so that workers can go on adding answers while these are joined
      // and submitted.
      std::lock_guard lock(ready_mutex_);
      ready.swap(ready_);
    }
    for (const auto& s : ready) {
      // Joined even if the stream is gone, since destroying a joinable std::thread ends the
      // program. The worker may still be writing to the eventfd at this point.
      if (auto w = workers_.find(s->id); w != workers_.end()) {
        w->second.join();  // it has queued its answer: ends at once
        workers_.erase(w);
      }
      if (!streams_.count(s->id)) continue;  // reset by the client meanwhile
      std::vector<std::string> text;         // kept until the headers are submitted
      text.push_back(std::to_string(s->res.status));
      text.push_back(std::to_string(s->res.body.size()));
      for (const auto& [name, value] : s->res.headers) {
        // HTTP/2 demands lower-case field names and forbids connection-specific ones. The length
        // is left out because it has been taken from the body above.
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower == "content-length" || lower == "connection" || lower == "keep-alive") continue;
        text.push_back(std::move(lower));
        text.push_back(value);
      }
      auto nv = [](const std::string& name, const std::string& value) {
        return nghttp2_nv{reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
                          reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
                          NGHTTP2_NV_FLAG_NONE};
      };
      static const std::string status = ":status", length = "content-length";
      // The entries point into the strings of text, so text must be complete by now: growing it
      // would move short strings and leave the pointers dangling. After the first two elements it
      // holds names and values in turn.
      std::vector<nghttp2_nv> headers = {nv(status, text[0]), nv(length, text[1])};
      for (std::size_t i = 2; i + 1 < text.size(); i += 2) headers.push_back(nv(text[i], text[i + 1]));
      nghttp2_data_provider body{};
      body.source.ptr = s.get();  // alive in streams_ until the stream closes
      body.read_callback = read_body;
      // This just queues the answer; the flush() in run() sends it.
      nghttp2_submit_response(session_, s->id, headers.data(), headers.size(), &body);
    }
  }

  void dispatch(const std::shared_ptr<Stream>& s) {
    s->req.remote_addr = peer_host_;
    s->req.remote_port = peer_port_;
    // The captured shared_ptr keeps the stream alive if the client resets it while the handler
    // runs. The slot is free because HTTP/2 does not reuse a stream id within a connection.
    workers_[s->id] = std::thread([this, s] {
      try {
        handler_(s->req, s->too_large, s->res);
      } catch (const std::exception& e) {
        std::cerr << "vision-emulator: internal error: " << e.what() << std::endl;
        // Anything the handler had filled in before it threw is discarded.
        s->res = httplib::Response();
        s->res.status = 500;
      }
      {
        // Queued before the eventfd is written. The other way round, the connection could wake to
        // an empty queue and then have no signal for this answer.
        std::lock_guard lock(ready_mutex_);
        ready_.push_back(s);
      }
      const std::uint64_t one = 1;
      [[maybe_unused]] ssize_t w = write(wake_, &one, sizeof one);
    });
  }

  // user is the Connection that start() passed when it made the session.
  static Connection& self(void* user) { return *static_cast<Connection*>(user); }

  static int on_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    // Trailers also come as HEADERS but in another category, so they do not replace the stream
    // that already holds the request.
    if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST) {
      auto s = std::make_shared<Stream>();
      s->id = frame->hd.stream_id;
      self(user).streams_[s->id] = std::move(s);
    }
    return 0;
  }

  static int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t name_length,
                       const std::uint8_t* value, std::size_t value_length, std::uint8_t, void* user) {
    // Called once per field. The query is cut off the path, so "/token?x=1" becomes "/token";
    // other pseudo-headers such as ":scheme" are ignored. Names arrive in lower case, which
    // cpp-httplib's case-insensitive header lookup accepts.
    auto it = self(user).streams_.find(frame->hd.stream_id);
    if (it == self(user).streams_.end()) return 0;
    const std::string n(reinterpret_cast<const char*>(name), name_length);
    const std::string v(reinterpret_cast<const char*>(value), value_length);
    httplib::Request& req = it->second->req;
    if (n == ":method")
      req.method = v;
    else if (n == ":path")
      req.path = v.substr(0, v.find('?'));
    else if (!n.starts_with(":"))
      req.headers.emplace(n, v);
    return 0;
  }

  static int on_data(nghttp2_session*, std::uint8_t, std::int32_t id, const std::uint8_t* data, std::size_t length,
                     void* user) {
    Connection& c = self(user);
    auto it = c.streams_.find(id);
    if (it == c.streams_.end()) return 0;
    Stream& s = *it->second;
    // A body of exactly max_body_ bytes still passes. Beyond that the upload is read to its end
    // but not stored, so the handler can answer it instead of the stream being reset.
    if (s.req.body.size() + length > c.max_body_)
      s.too_large = true;
    else if (!s.too_large)
      s.req.body.append(reinterpret_cast<const char*>(data), length);
    return 0;
  }

  static int on_frame(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    Connection& c = self(user);
    // A request without a body ends with its HEADERS frame, one with a body usually with its last
    // DATA frame. nghttp2 reports the frame after its fields or data, so the request is complete
    // here.
    if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
        (frame->hd.flags & NGHTTP2_FLAG_END_STREAM))
      if (auto it = c.streams_.find(frame->hd.stream_id); it != c.streams_.end()) c.dispatch(it->second);
    return 0;
  }

  static int on_close(nghttp2_session*, std::int32_t id, std::uint32_t, void* user) {
    // Drops the map's reference; a worker may still hold its own. The thread entry stays in
    // workers_ until answer_ready() or the destructor joins it.
    self(user).streams_.erase(id);
    return 0;
  }

  static ssize_t read_body(nghttp2_session*, std::int32_t, std::uint8_t* buf, std::size_t length, std::uint32_t* flags,
                           nghttp2_data_source* source, void*) {
    auto& s = *static_cast<Stream*>(source->ptr);
    // With 40000 bytes and a length of 16384, three calls copy 16384, 16384 and 7232 bytes, and
    // the third sets EOF. An empty body sets EOF on the first call with nothing copied.
    const std::size_t n = std::min(length, s.res.body.size() - s.sent);
    std::memcpy(buf, s.res.body.data() + s.sent, n);
    s.sent += n;
    if (s.sent == s.res.body.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  const int fd_;
  SSL* const ssl_;  // blocking, on the connection thread only
  const H2Listener::Handler& handler_;
  const std::size_t max_body_;
  const std::atomic<bool>& stopping_;
  // Counter that workers raise to interrupt poll; negative if it could not be made, which run()
  // checks.
  const int wake_;
  std::string peer_host_;
  int peer_port_ = 0;
  nghttp2_session* session_ = nullptr;
  std::map<std::int32_t, std::shared_ptr<Stream>> streams_;  // open streams (connection thread only)
  std::map<std::int32_t, std::thread> workers_;              // one per request being served (connection thread only)
  std::mutex ready_mutex_;                                   // guards ready_
  std::vector<std::shared_ptr<Stream>> ready_;               // answered, to be sent
};

// Chooses "h2" when the client offers it, else ends the handshake.
int select_h2(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* offered,
              unsigned int offered_length, void*) {
  // ALPN list format: a length byte before each name. It is static because the chosen pointer
  // refers into it after the return.
  static const unsigned char h2[] = {2, 'h', '2'};
  unsigned char* chosen = nullptr;
  // The result is tested rather than chosen, which is filled with a fallback even when the lists
  // share no protocol.
  if (SSL_select_next_proto(&chosen, out_length, h2, sizeof h2, offered, offered_length) != OPENSSL_NPN_NEGOTIATED)
    return SSL_TLSEXT_ERR_ALERT_FATAL;
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

}  // namespace

H2Listener::H2Listener(Handler handler, std::size_t max_body, const std::string& cert_file, const std::string& key_file)
    : handler_(std::move(handler)), max_body_(max_body) {
  SSL_CTX* tls = SSL_CTX_new(TLS_server_method());
  if (!tls) throw std::runtime_error("no TLS context");
  tls_ = tls;
  // HTTP/2 requires TLS 1.2 or later.
  SSL_CTX_set_min_proto_version(tls, TLS1_2_VERSION);
  if (SSL_CTX_use_certificate_chain_file(tls, cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(tls, key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(tls) != 1) {
    // The destructor does not run when a constructor throws, so the context is freed here.
    SSL_CTX_free(tls);
    tls_ = nullptr;
    throw std::runtime_error("cannot use the TLS certificate \"" + cert_file + "\" with the key \"" + key_file + "\"");
  }
  SSL_CTX_set_alpn_select_cb(tls, select_h2, nullptr);
}

// The threads are joined before the context they use is freed. serve() must have returned by now,
// as it polls listen_fd_ and adds to connections_.
H2Listener::~H2Listener() {
  stop();
  {
    std::lock_guard lock(mutex_);
    for (std::thread& t : connections_) t.join();
  }
  if (listen_fd_ >= 0) close(listen_fd_);
  if (tls_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

int H2Listener::bind(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
    throw std::runtime_error("cannot resolve " + host);
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> keep(found, freeaddrinfo);
  // Only the first address found is tried. On failure the socket stays in listen_fd_ and the
  // destructor closes it.
  listen_fd_ = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  if (listen_fd_ < 0 || setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(listen_fd_, found->ai_addr, found->ai_addrlen) != 0 || listen(listen_fd_, 64) != 0)
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno));
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  // Asks for the actual port, which the kernel has picked if port was 0.
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&bound), &length);
  return ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

void H2Listener::serve() {
  while (!stopping_) {
    pollfd fd{listen_fd_, POLLIN, 0};
    // A timeout and an interrupted poll both lead back to the test of stopping_.
    if (poll(&fd, 1, kPollMs) <= 0) continue;
    const int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int on = 1;
    // Small frames leave at once instead of waiting for the acknowledgement of earlier ones.
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, client] { serve_connection(client); });
  }
}

void H2Listener::stop() { stopping_ = true; }

void H2Listener::serve_connection(int fd) {
  // Lives on this thread's stack, so however run() ends, the destructor joins the workers and
  // closes fd.
  Connection connection(fd, static_cast<SSL_CTX*>(tls_), handler_, max_body_, stopping_);
  connection.run();
}

}  // namespace serindo::vision_emulator
