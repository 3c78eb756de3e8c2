#pragma once

// HTTPS requests to Google's services (and to local stand-ins over plain HTTP),
// through libcurl. Certificates and host names are always verified; redirects
// are not followed; request and response headers are never logged.

#include <chrono>
#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace serindo::cloud {

// The request could not be made or got no complete answer: no connection,
// name resolution, TLS, a time limit, an oversized answer. The message names
// the method and URL and what went wrong; it never carries a header.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpLimits {
  std::chrono::milliseconds connect{10'000};  // to establish the connection (TLS included)
  std::chrono::milliseconds total{30'000};    // the whole exchange
  std::size_t max_response_bytes = 16 * 1024 * 1024;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// A client that keeps its connections alive between requests: it holds one
// curl multi handle for its whole life, and with it libcurl's cache of open
// connections, so consecutive requests to one host travel on one connection
// and pay one TCP and TLS handshake. Over TLS it speaks HTTP/2 when libcurl
// was built with it (negotiated in the handshake), else HTTP/1.1 keep-alive;
// plain http is HTTP/1.1. A kept connection that the
// server has closed meanwhile is replaced by a new one without an error.
//
// Threads: any thread; the engine guards itself, and requests from several
// threads run side by side: over
// HTTP/2 they are multiplexed on the one connection (a request made while the
// first connection is still being set up waits for it rather than opening
// another), over HTTP/1.1 each request in flight has a connection of its own,
// kept for the next ones. One calling thread at a time drives the transfers
// of all (see Engine in the .cpp).
class HttpClient {
 public:
  // ca_file: a PEM file of the certificates to trust instead of the system's
  // (tests with a local TLS server); empty = the system's.
  explicit HttpClient(std::string ca_file = "");
  ~HttpClient();  // no request may be running
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // POSTs body with the given Content-Type and extra header lines ("Name:
  // value"). Any HTTP status is returned; callers judge it. Throws HttpError,
  // before any connection is made when the URL is neither HTTPS nor plain
  // HTTP to this machine (cloud/endpoint.h).
  HttpResponse post(const std::string& url, const std::string& content_type, const std::string& body,
                    const std::vector<std::string>& headers = {}, const HttpLimits& limits = {});

  // Connections opened by this client so far (tests and benchmarks).
  long connections_opened() const;

 private:
  struct Engine;
  const std::string ca_file_;
  std::unique_ptr<Engine> engine_;  // guards itself
};

// One request on a connection of its own, closed after it (HttpClient::post
// on a fresh client). Threads: any thread. Throws HttpError.
HttpResponse http_post(const std::string& url, const std::string& content_type, const std::string& body,
                       const std::vector<std::string>& headers = {}, const HttpLimits& limits = {});

// The service's own words from an error response body, for messages: Google's
// {"error": {"message": ..., "status": ...}} or OAuth's {"error": ...,
// "error_description": ...}; otherwise the start of the body, or "" if empty.
// Secrets are taken out (base/scrub.h) before it is shortened.
std::string service_error_text(const std::string& body);

// The same for the "error" member of an answer that is already read (as in a
// Vision answer's entry for one image): Google's mapping as above, a text as
// it is, any other value in its JSON form; one line, shortened.
std::string service_error_text(const nlohmann::json& error);

// "HTTP <status>" followed by ": " and the service's text when there is one.
std::string describe_http_failure(const HttpResponse& response);

}  // namespace serindo::cloud
