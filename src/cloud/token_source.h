#pragma once

// OAuth 2.0 access tokens for a service account (the JWT-bearer grant).

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "cloud/http_client.h"
#include "cloud/service_account.h"

namespace serindo::cloud {

// Failure to obtain a token (network, refused grant). The message carries the
// status and the service's error text, never a token or key.
class TokenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TokenSource {
 public:
  virtual ~TokenSource() = default;
  // A valid access token, cached and refreshed shortly before it expires.
  // Threads: any thread (the source guards its cache). Throws TokenError.
  virtual std::string access_token() = 0;
};

struct TokenSourceOptions {
  // A cached token is replaced once less than this is left of its lifetime
  // (or less than half of it, for tokens that live shorter than twice this).
  std::chrono::seconds refresh_margin{300};
  // The clock that times the cache; tests may drive it. Empty = steady_clock.
  std::function<std::chrono::steady_clock::time_point()> now;
  // A token answer is a few hundred bytes: a far larger one is refused
  // before it is read whole.
  HttpLimits limits{.max_response_bytes = 64 * 1024};
  // A PEM file of the certificates to trust instead of the system's (tests
  // with a local TLS server); empty = the system's.
  std::string ca_file;
};

// The JWT-bearer flow against key.token_uri for the given scope.
std::shared_ptr<TokenSource> make_service_account_token_source(const ServiceAccountKey& key, std::string scope);
std::shared_ptr<TokenSource> make_service_account_token_source(const ServiceAccountKey& key, std::string scope,
                                                               TokenSourceOptions options);

}  // namespace serindo::cloud
