#include "cloud/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "base/scrub.h"
#include "base/text.h"
#include "cloud/carried_roots.h"
#include "cloud/endpoint.h"
#include "cloud/tls_failure.h"
#include "shared/bounded_json.h"

namespace serindo::cloud {
namespace {

// curl_global_init is not thread-safe; run it once, before the first handle.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw HttpError("the HTTP library could not be initialised");
  });
}

struct Sink {
  std::string body;
  std::size_t limit = 0;
  bool overflow = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  if (sink->body.size() + n > sink->limit) {
    sink->overflow = true;
    return 0;  // makes curl stop with CURLE_WRITE_ERROR
  }
  sink->body.append(data, n);
  return n;
}

// Shortens a text for a message without cutting a UTF-8 sequence in two.
std::string shorten(const std::string& text, std::size_t max) {
  if (text.size() <= max) return text;
  return std::string(utf8_prefix(text, max)) + "...";
}

std::string single_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

// Google's {"status": ..., "message": ...} as "status: message", or either
// alone; empty when it holds neither as a text.
std::string google_error_words(const nlohmann::json& error) {
  std::string text;
  if (auto s = error.find("status"); s != error.end() && s->is_string()) text = s->get<std::string>();
  if (auto m = error.find("message"); m != error.end() && m->is_string()) {
    if (!text.empty()) text += ": ";
    text += m->get<std::string>();
  }
  return text;
}

// The request's header lines, freed with it.
class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(head_); }

  // what: the request, for the message.
  void add(const std::string& line, const std::string& what) {
    curl_slist* next = curl_slist_append(head_, line.c_str());
    if (!next) throw HttpError(what + " failed: out of memory");
    head_ = next;
  }
  curl_slist* head() const { return head_; }

 private:
  curl_slist* head_ = nullptr;
};

// What curl writes into while the request runs: the answer's body and the
// text of what went wrong.
struct Answer {
  Sink sink;
  char error_buffer[CURL_ERROR_SIZE] = {};
};

// Where the request goes and how: the URL, exactly the scheme that was checked
// (HTTPS, or plain HTTP to this machine when loopback), the proxy, the
// certificates, the HTTP version and the time limits.
void set_connection_options(CURL* h, const std::string& url, bool loopback, const std::string& ca_file,
                            const HttpLimits& limits) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, loopback ? "http" : "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, loopback ? "http" : "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // A proxy from the environment is used, but never for the local machine:
  // plain HTTP must not leave it.
  if (loopback)
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  else
    curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
  // Trust what Windows trusts (its Root store, antivirus and company roots
  // included) and the roots the program carries, which a fresh Windows may
  // not have fetched yet. With OpenSSL, libcurl adds the blob's roots to
  // those it imports from the store; a blob replaces a CA file, so a test's
  // file is given alone.
  curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  if (ca_file.empty()) {
    const std::string_view carried = carried_roots_pem();
    curl_blob blob{const_cast<char*>(carried.data()), carried.size(), CURL_BLOB_NOCOPY};  // constant data
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
#endif
  if (!ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
  // HTTP/2 over TLS when the library has it; HTTP/1.1 otherwise. A request
  // made while the first connection is still being set up waits to learn
  // whether it multiplexes instead of opening a second one.
  if (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_HTTP2) {
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L);
  }
  // Probes an idle kept connection, so one that has gone is noticed (after
  // 10 s idle, then every 5 s), and takes none for a request that has been
  // idle for 20 s: one that went silent without a word (a middlebox that
  // forgot it) would take the request into the void until its time limit,
  // while a new handshake costs a fraction of a second once per scan.
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 10L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 5L);
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, 20L);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);   // verbose output would print the Authorization header
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // time limits without SIGALRM: safe on worker threads
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
}

// What is sent and where the answer goes. body, headers and answer must
// outlive the transfer.
void set_exchange_options(CURL* h, const std::string& body, const HeaderList& headers, Answer& answer) {
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.head());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer.sink);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, answer.error_buffer);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // whatever curl can decode
}

// What went wrong in a transfer that ended with rc, on one line: curl's own
// words, with what they mean for a time limit and for a certificate of host
// that did not verify.
std::string transfer_failure_text(CURLcode rc, const char* error_buffer, const std::string& host) {
  std::string detail = error_buffer[0] ? error_buffer : curl_easy_strerror(rc);
  if (rc == CURLE_OPERATION_TIMEDOUT) detail = "no complete answer in time (" + detail + ")";
  // The server's certificate did not verify, or the roots to verify it
  // with could not be loaded.
  if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE)
    detail = tls_not_verified(host, single_line(detail));
  return single_line(detail);
}

}  // namespace

// The transfers of one client. One calling thread at a time drives the multi
// handle (the one that found nobody driving); it runs every transfer in it,
// not only its own, until its own has ended, then hands the driving on to a
// waiting caller. A caller that arrives while another drives queues its
// transfer and wakes the driver (curl_multi_wakeup is safe from any thread),
// which adds it. Only the driver calls into the multi handle.
struct HttpClient::Engine {
  struct Transfer {
    CURL* easy = nullptr;
    CURLcode rc = CURLE_OK;
    std::string failure;  // set when the multi handle itself failed
    bool done = false;
  };

  Engine() : multi(curl_multi_init()) {
    if (!multi) return;
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
    // Enough kept connections for every request in flight over HTTP/1.1.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 8L);
  }
  ~Engine() {
    if (multi) curl_multi_cleanup(multi);  // closes the kept connections
  }

  // Runs the transfer to its end (on whichever thread drives meanwhile).
  void perform(Transfer& t);

  CURLM* const multi;
  std::mutex mutex;  // guards the fields below and every Transfer's result fields
  std::condition_variable changed;
  bool driving = false;
  std::vector<Transfer*> pending;  // to be added to the multi handle by the driver
  std::vector<Transfer*> active;   // in the multi handle
  long connections = 0;

 private:
  void drive(std::unique_lock<std::mutex>& lock, const Transfer& mine);
  void finish(Transfer& t, CURLcode rc);
};

void HttpClient::Engine::perform(Transfer& t) {
  std::unique_lock lock(mutex);
  pending.push_back(&t);
  if (driving) curl_multi_wakeup(multi);
  while (!t.done) {
    if (driving) {
      changed.wait(lock);
      continue;
    }
    driving = true;
    drive(lock, t);
    driving = false;
    changed.notify_all();  // a caller still waiting drives next
  }
}

void HttpClient::Engine::finish(Transfer& t, CURLcode rc) {
  long opened = 0;
  if (curl_easy_getinfo(t.easy, CURLINFO_NUM_CONNECTS, &opened) == CURLE_OK) connections += opened;
  t.rc = rc;
  t.done = true;
  std::erase(active, &t);
}

void HttpClient::Engine::drive(std::unique_lock<std::mutex>& lock, const Transfer& mine) {
  while (!mine.done) {
    for (Transfer* p : pending) {
      if (curl_multi_add_handle(multi, p->easy) == CURLM_OK) {
        active.push_back(p);
      } else {
        p->failure = "the HTTP library could not start the request";
        p->done = true;
      }
    }
    if (!pending.empty()) changed.notify_all();
    pending.clear();
    if (mine.done) return;

    lock.unlock();
    int running = 0;
    const CURLMcode performed = curl_multi_perform(multi, &running);
    std::vector<std::pair<CURL*, CURLcode>> ended;
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left))
      if (m->msg == CURLMSG_DONE) ended.emplace_back(m->easy_handle, m->data.result);
    for (const auto& e : ended) curl_multi_remove_handle(multi, e.first);
    // Sleeps until a socket is ready, curl's next timeout, or a wake-up.
    if (ended.empty() && performed == CURLM_OK) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    lock.lock();

    for (const auto& [easy, rc] : ended) {
      Transfer* t = nullptr;
      curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      if (t) finish(*t, rc);
    }
    if (performed != CURLM_OK) {
      // The multi handle itself failed (out of memory): every transfer in it
      // ends with that error.
      for (Transfer* t : std::vector<Transfer*>(active)) {
        curl_multi_remove_handle(multi, t->easy);
        t->failure = std::string("the HTTP library failed: ") + curl_multi_strerror(performed);
        finish(*t, CURLE_FAILED_INIT);
      }
    }
    if (!ended.empty() || performed != CURLM_OK) changed.notify_all();
  }
}

HttpClient::HttpClient(std::string ca_file) : ca_file_(std::move(ca_file)), engine_(std::make_unique<Engine>()) {}

HttpClient::~HttpClient() = default;

long HttpClient::connections_opened() const {
  std::lock_guard lock(engine_->mutex);
  return engine_->connections;
}

HttpResponse HttpClient::post(const std::string& url, const std::string& content_type, const std::string& body,
                              const std::vector<std::string>& headers, const HttpLimits& limits) {
  init_curl_once();
  const std::string what = "POST " + address_for_messages(url);
  const EndpointCheck endpoint = check_endpoint(url);
  if (!endpoint.transport) throw HttpError(what + " not made: " + endpoint.problem);
  // A handle per request; the open connections live in the multi handle.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy || !engine_->multi) throw HttpError(what + " failed: the HTTP library could not create a request");
  CURL* h = easy.get();

  // The options.
  HeaderList list;
  list.add("Content-Type: " + content_type, what);
  list.add("Expect:", what);  // no 100-continue round trip for larger bodies
  for (const auto& line : headers) list.add(line, what);
  Answer answer;
  answer.sink.limit = limits.max_response_bytes;
  set_connection_options(h, url, *endpoint.transport == Transport::loopback_http, ca_file_, limits);
  set_exchange_options(h, body, list, answer);

  // The transfer.
  Engine::Transfer transfer;
  transfer.easy = h;
  curl_easy_setopt(h, CURLOPT_PRIVATE, &transfer);
  engine_->perform(transfer);

  // The failure text, or the answer.
  if (!transfer.failure.empty()) throw HttpError(what + " failed: " + transfer.failure);
  if (answer.sink.overflow)
    throw HttpError(what + " failed: the answer is larger than " + std::to_string(limits.max_response_bytes) +
                    " bytes");
  if (transfer.rc != CURLE_OK)
    throw HttpError(what + " failed: " + transfer_failure_text(transfer.rc, answer.error_buffer, endpoint.host));
  HttpResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(answer.sink.body);
  return response;
}

HttpResponse http_post(const std::string& url, const std::string& content_type, const std::string& body,
                       const std::vector<std::string>& headers, const HttpLimits& limits) {
  return HttpClient().post(url, content_type, body, headers, limits);
}

std::string service_error_text(const nlohmann::json& error) {
  if (error.is_object())
    if (std::string text = google_error_words(error); !text.empty())
      return shorten(single_line(scrub_secrets(text)), 500);
  if (error.is_string()) return shorten(single_line(scrub_secrets(error.get<std::string>())), 500);
  return shorten(single_line(scrub_secrets(error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))), 200);
}

std::string service_error_text(const std::string& body) {
  nlohmann::json j;
  try {
    j = parse_bounded_json<nlohmann::json>(body, "the error answer");
  } catch (const JsonReadError&) {
    // Not the service's JSON: the start of the body speaks for itself.
  }
  if (j.is_object()) {
    auto err = j.find("error");
    if (err != j.end() && err->is_object()) {
      if (std::string text = google_error_words(*err); !text.empty())
        return shorten(single_line(scrub_secrets(text)), 500);
    } else if (err != j.end() && err->is_string()) {
      std::string text = err->get<std::string>();
      if (auto d = j.find("error_description"); d != j.end() && d->is_string()) text += ": " + d->get<std::string>();
      return shorten(single_line(scrub_secrets(text)), 500);
    }
  }
  return shorten(single_line(scrub_secrets(body)), 200);
}

std::string describe_http_failure(const HttpResponse& response) {
  std::string text = "HTTP " + std::to_string(response.status);
  std::string service = service_error_text(response.body);
  if (!service.empty()) text += ": " + service;
  return text;
}

}  // namespace serindo::cloud
