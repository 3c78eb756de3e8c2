/*
 * Serves the token, annotate and counts routes over HTTP/1.1 and, when a certificate is given,
 * over HTTP/2 through the same serve_ methods. A token request is decoded as a form, its assertion
 * is tried on the known accounts, and issue_token() stores a random token with its expiry and
 * whether it covers vision. An annotate request has its token looked up by token_state() before
 * the images go to the shared reader pool. bind() has to come before serve(), since it builds the
 * grant checkers from the port and installs the routes. Tokens and counts have a mutex each, as
 * requests run on many threads.
 */
#include "server.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "annotate.h"
#include "h2_listener.h"

namespace serindo::vision_emulator {
namespace {

constexpr std::size_t kMaxBody = 20 * 1024 * 1024;  // the service's request size limit
// Either of these two scopes makes a token good for annotate. The others accepted in bind() still
// earn a token, but annotate answers it with 403.
constexpr const char* kVisionScope = "https://www.googleapis.com/auth/cloud-vision";
constexpr const char* kPlatformScope = "https://www.googleapis.com/auth/cloud-platform";

// Turns "a+b%2Fc" into "a b/c". A broken escape clears ok and returns an empty string, dropping
// what was decoded so far.
std::string url_decode(const std::string& s, bool& ok) {
  std::string out;
  ok = true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      // Both digits are checked first because std::stoi would accept a space or a sign, or throw.
      // "%4" at the end fails on length; "%41" is the shortest that passes.
      if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
        ok = false;
        return {};
      }
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// application/x-www-form-urlencoded; the first value of each name counts.
std::map<std::string, std::string> parse_form(const std::string& body, bool& ok) {
  std::map<std::string, std::string> form;
  ok = true;
  std::size_t start = 0;
  // The last pair sets start to one past the size, which ends the loop. An empty body takes one
  // turn, adds nothing and leaves ok true, so the caller reports a missing parameter rather than a
  // bad form.
  while (start <= body.size() && ok) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    std::string pair = body.substr(start, end - start);
    if (!pair.empty()) {
      // Splits at the first '=', so "a=b=c" is a with the value "b=c". A name without '=' gets an
      // empty value.
      std::size_t eq = pair.find('=');
      bool ok_name = true, ok_value = true;
      std::string name = url_decode(pair.substr(0, eq), ok_name);
      std::string value = eq == std::string::npos ? std::string() : url_decode(pair.substr(eq + 1), ok_value);
      ok = ok_name && ok_value;
      form.emplace(std::move(name), std::move(value));
    }
    start = end + 1;
  }
  return form;
}

// Token errors use the flat OAuth shape with status 400 whatever the code, unlike the annotate
// errors below, whose body comes from error_body().
void oauth_error(httplib::Response& res, const std::string& error, const std::string& description) {
  res.status = 400;
  res.set_content(nlohmann::json{{"error", error}, {"error_description", description}}.dump(),
                  "application/json; charset=utf-8");
}

void vision_error(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(error_body(status, message), "application/json; charset=utf-8");
}

std::string random_hex(std::size_t bytes) {
  // Gives two characters per byte, high half first: 0xa7 becomes "a7". It throws if OpenSSL has no
  // random bytes, so no predictable token is issued.
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) throw std::runtime_error("no random bytes");
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// Holds the answer back: it leaves the given time later than it is ready.
struct Delay {
  std::chrono::milliseconds latency;
  // Sleeping in the destructor covers every return path of a handler, refusals included.
  // cpp-httplib sends the answer after the handler returns, so the sleep, on the request's own
  // thread, delays it.
  ~Delay() {
    if (latency.count() > 0) std::this_thread::sleep_for(latency);
  }
};

// The number of entries in "requests", for the counts; 0 for a body that is
// no such request.
int annotate_image_count(const std::string& body) {
  // With exceptions off, malformed JSON gives a discarded value, which is not an object and so
  // counts 0. {"requests":[{},{}]} counts 2.
  auto j = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return 0;
  auto requests = j.find("requests");
  return requests != j.end() && requests->is_array() ? static_cast<int>(requests->size()) : 0;
}

}  // namespace

// The initialisers read options_, because the parameter has been moved from.
Server::Server(ServerOptions options)
    : options_(std::move(options)),
      readers_(options_.tessdata_dir, options_.languages, options_.characters, options_.max_readers),
      http_(std::make_unique<httplib::Server>()) {
  // Answers leave at once: without it, an answer written in two parts waits
  // for the client's delayed acknowledgement (40 ms on Linux) before its
  // second part. Set before the port is bound, whose socket hands it on.
  http_->set_tcp_nodelay(true);
  // Made here so that an unusable certificate or key fails at construction. Without a certificate
  // h2_ stays null, which the other methods test for.
  if (!options_.tls_cert.empty())
    h2_ = std::make_unique<H2Listener>(
        [this](const httplib::Request& req, bool too_large, httplib::Response& res) { serve_h2(req, too_large, res); },
        kMaxBody, options_.tls_cert, options_.tls_key);
}

// Defined where httplib::Server and H2Listener are complete types, as unique_ptr needs for
// deleting them.
Server::~Server() = default;

int Server::bind(const std::string& host, int port) {
  // Both ways of binding give -1 on failure, so one test below covers them. To be called once per
  // server: a second call would add the checkers again.
  port_ = port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
  if (port_ <= 0) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
  const std::vector<std::string> scopes = {
      kVisionScope,
      kPlatformScope,
      "https://www.googleapis.com/auth/cloud-platform.read-only",
      "https://www.googleapis.com/auth/datastore",
      "https://www.googleapis.com/auth/firebase",
      "https://www.googleapis.com/auth/userinfo.email",
  };
  for (const auto& key : options_.keys) {
    std::vector<std::string> audiences = {"http://127.0.0.1:" + std::to_string(port_) + "/token",
                                          "http://localhost:" + std::to_string(port_) + "/token",
                                          "http://" + host + ":" + std::to_string(port_) + "/token"};
    // Clients that sign for the token URL in their key file are accepted as well.
    if (!key.token_uri.empty()) audiences.push_back(key.token_uri);
    grants_.push_back(std::make_unique<GrantChecker>(key, std::move(audiences), scopes));
  }
  install_routes();
  return port_;
}

std::optional<GrantChecker::Refusal> Server::check_grant(const std::string& assertion,
                                                         std::vector<std::string>& scopes) {
  // Good when one of the accounts accepts it; otherwise the first refusal.
  std::optional<GrantChecker::Refusal> first_refusal;
  // Taken once, so all accounts judge the time claims by the same moment.
  const auto now = std::chrono::system_clock::now();
  // With accounts A and B, a grant of B is refused by A, then accepted by B, and A's refusal is
  // dropped. If both refuse, the client sees A's reason.
  for (const auto& checker : grants_) {
    auto refusal = checker->check(assertion, now, &scopes);
    if (!refusal) return std::nullopt;
    if (!first_refusal) first_refusal = refusal;
  }
  if (!first_refusal) first_refusal = GrantChecker::Refusal{"invalid_grant", "No service account is known here."};
  return first_refusal;
}

int Server::bind_h2(const std::string& host, int port) {
  if (!h2_) throw std::runtime_error("HTTP/2 needs a TLS certificate and key");
  return h2_->bind(host, port);
}

void Server::serve() {
  std::thread h2;
  // Runs beside the HTTP/1.1 server, whose listen call below blocks this thread until it is
  // stopped.
  if (h2_) h2 = std::thread([this] { h2_->serve(); });
  http_->listen_after_bind();
  // The HTTP/1.1 server may also end without stop() being called; the join would then wait for
  // good if the listener were not told to stop here.
  if (h2.joinable()) {
    h2_->stop();
    h2.join();
  }
}

void Server::stop() {
  // Called from another thread while serve() blocks. It returns without waiting for requests in
  // progress; serve() does that.
  if (h2_) h2_->stop();
  http_->stop();
}

int Server::tokens_issued() const {
  std::lock_guard lock(tokens_mutex_);
  return issued_;
}

Server::Counts Server::counts() const {
  // Returns a copy made under the lock, so the figures belong to the same moment.
  std::lock_guard lock(counts_mutex_);
  return counts_;
}

void Server::count_request(const std::string& remote_addr, int remote_port, int images) {
  std::lock_guard lock(counts_mutex_);
  // An ephemeral port is not used again by another connection within a run.
  if (peers_.insert(remote_addr + ":" + std::to_string(remote_port)).second) ++counts_.connections;
  ++counts_.annotate_requests;
  counts_.images += images;
}

// Expiry runs on the steady clock, so a change of the system time neither ends nor prolongs a
// token. check_grant() uses the system clock because the claims in a grant are wall-clock times.
std::string Server::issue_token(bool for_vision) {
  std::string token = "ya29.emulator." + random_hex(24);
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(tokens_mutex_);
  // Expired tokens are kept a while, so that their use is answered as expired.
  std::erase_if(tokens_, [&](const auto& entry) { return entry.second.expiry + std::chrono::hours(1) <= now; });
  // With a lifetime of 3600 s, a token is reported as expired after one hour. From two hours on,
  // the next token issued removes it, and it becomes unknown.
  tokens_.emplace(token, Issued{now + options_.token_lifetime, for_vision});
  ++issued_;
  return token;
}

Server::TokenState Server::token_state(const std::string& token) {
  std::lock_guard lock(tokens_mutex_);
  auto it = tokens_.find(token);
  if (it == tokens_.end()) return TokenState::unknown;
  // Tested before the scope, so an expired token gets 401 even if it never covered vision. The
  // moment of expiry itself already counts as expired.
  if (std::chrono::steady_clock::now() >= it->second.expiry) return TokenState::expired;
  return it->second.for_vision ? TokenState::good : TokenState::no_vision_scope;
}

void Server::install_routes() {
  // cpp-httplib refuses a larger body with 413 before a handler sees it, and the error handler
  // below supplies the text. The HTTP/2 listener is given the same limit.
  http_->set_payload_max_length(kMaxBody);
  http_->set_read_timeout(10, 0);
  http_->set_write_timeout(10, 0);
  // Clients keep their connection for many requests, as Google's front ends
  // let them; an idle one is closed after a minute.
  http_->set_keep_alive_max_count(100'000);
  http_->set_keep_alive_timeout(60);

  http_->Get("/v1/emulator:counts",
             [this](const httplib::Request& req, httplib::Response& res) { serve_counts(req, res); });
  http_->Post("/token", [this](const httplib::Request& req, httplib::Response& res) { serve_token(req, res); });
  http_->Post("/v1/images:annotate",
              [this](const httplib::Request& req, httplib::Response& res) { serve_annotate(req, res); });

  // Also called for errors that the handlers answered themselves, so a body already set is kept.
  http_->set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return;
    serve_error(req, res);
  });
  http_->set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) { serve_exception(res, ep); });
}

void Server::serve_h2(const httplib::Request& req, bool too_large, httplib::Response& res) {
  try {
    // Comes first because the body has been cut and must not be parsed. The rest does by hand the
    // routing and error handling that cpp-httplib does for HTTP/1.1; a wrong method on a known
    // path gets 404.
    if (too_large)
      res.status = 413;
    else if (req.method == "GET" && req.path == "/v1/emulator:counts")
      serve_counts(req, res);
    else if (req.method == "POST" && req.path == "/token")
      serve_token(req, res);
    else if (req.method == "POST" && req.path == "/v1/images:annotate")
      serve_annotate(req, res);
    else
      res.status = 404;
    if (res.status == -1) res.status = 200;  // as cpp-httplib's own server does for a handler that set none
    if (res.status >= 400 && res.body.empty()) serve_error(req, res);
  } catch (...) {
    // Clears whatever the handler had set, such as headers, before the error is written.
    res = httplib::Response();
    serve_exception(res, std::current_exception());
  }
}

void Server::serve_error(const httplib::Request& req, httplib::Response& res) {
  // GET /token, for example, gives "Method not found: GET /token".
  if (res.status == 404) return vision_error(res, 404, "Method not found: " + req.method + " " + req.path);
  if (res.status == 413) return vision_error(res, 413, "Request payload size exceeds the limit: 20 MB.");
  vision_error(res, res.status, "The request could not be served.");
}

void Server::serve_exception(httplib::Response& res, std::exception_ptr ep) {
  std::string what = "unknown error";
  try {
    // Rethrowing is how the message is got out of an exception_ptr. It goes to standard error,
    // while the client gets a general text.
    if (ep) std::rethrow_exception(ep);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  std::cerr << "vision-emulator: internal error: " << what << std::endl;
  vision_error(res, 500, "Internal error encountered.");
}

void Server::serve_counts(const httplib::Request&, httplib::Response& res) {
  // Needs no token and is not held back by the latency. The token count is read under its own lock
  // afterwards, so it may be slightly newer than the other figures.
  const Counts c = counts();
  res.set_content(nlohmann::json{{"connections", c.connections},
                                 {"annotateRequests", c.annotate_requests},
                                 {"images", c.images},
                                 {"tokens", tokens_issued()}}
                      .dump(),
                  "application/json; charset=utf-8");
}

void Server::serve_token(const httplib::Request& req, httplib::Response& res) {
  // Declared before the checks so that refusals are delayed like good answers.
  const Delay delay(options_.latency);
  bool ok = true;
  auto form = parse_form(req.body, ok);
  if (!ok) return oauth_error(res, "invalid_request", "The request body is not form-encoded.");
  auto grant = form.find("grant_type");
  // An empty parameter is treated as a missing one.
  if (grant == form.end() || grant->second.empty())
    return oauth_error(res, "invalid_request", "Missing required parameter: grant_type");
  if (grant->second != "urn:ietf:params:oauth:grant-type:jwt-bearer")
    return oauth_error(res, "unsupported_grant_type", "Invalid grant_type: " + grant->second);
  auto assertion = form.find("assertion");
  if (assertion == form.end() || assertion->second.empty())
    return oauth_error(res, "invalid_request", "Missing required parameter: assertion");
  std::vector<std::string> scopes;
  // On success scopes holds the requested scopes that are served, which decide below what the
  // token is good for.
  if (auto refusal = check_grant(assertion->second, scopes)) {
    std::cerr << "vision-emulator: token grant refused: " << refusal->description << std::endl;
    return oauth_error(res, refusal->error, refusal->description);
  }
  const bool for_vision =
      std::any_of(scopes.begin(), scopes.end(), [](const auto& s) { return s == kVisionScope || s == kPlatformScope; });
  nlohmann::json answer = {{"access_token", issue_token(for_vision)},
                           {"expires_in", options_.token_lifetime.count()},
                           {"token_type", "Bearer"}};
  res.set_content(answer.dump(), "application/json; charset=utf-8");
}

void Server::serve_annotate(const httplib::Request& req, httplib::Response& res) {
  // Counted before the token is checked, so refused requests and their images are in the counts
  // too.
  count_request(req.remote_addr, req.remote_port, annotate_image_count(req.body));
  const Delay delay(options_.latency);
  const std::string auth = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  // rfind from position 0 tests for a prefix. A missing header or another scheme is handled like
  // an unknown token, and the text below tells the missing one apart.
  const TokenState state = auth.rfind(prefix, 0) == 0 ? token_state(auth.substr(prefix.size())) : TokenState::unknown;
  // The token is valid but lacks the scope, so this is 403. The cases below call for a new token
  // and get 401 with a challenge header.
  if (state == TokenState::no_vision_scope)
    return vision_error(res, 403, "Request had insufficient authentication scopes.");
  if (state != TokenState::good) {
    res.set_header("WWW-Authenticate", "Bearer realm=\"https://accounts.google.com/\"");
    return vision_error(res, 401,
                        auth.empty() ? "Request is missing required authentication credential. Expected OAuth 2 "
                                       "access token, login cookie or other valid authentication credential."
                        : state == TokenState::expired
                            ? "Request had invalid authentication credentials: the access token has expired."
                            : "Request had invalid authentication credentials. Expected OAuth 2 access "
                              "token, login cookie or other valid authentication credential.");
  }
  // The pool is shared by all requests, so its limit on readers holds for the whole server.
  Answer answer = annotate(req.body, readers_);
  res.status = answer.status;
  res.set_content(answer.body, "application/json; charset=utf-8");
  std::cerr << "vision-emulator: images:annotate " << answer.status << " " << answer.body.size() << " bytes"
            << std::endl;
}

}  // namespace serindo::vision_emulator
