#pragma once

// OAuth 2.0 access tokens for a service account (the JWT-bearer grant).

#include <memory>
#include <string>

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
  // Thread-safe. Throws TokenError.
  virtual std::string access_token() = 0;
};

// The JWT-bearer flow against key.token_uri for the given scope.
std::shared_ptr<TokenSource> make_service_account_token_source(const ServiceAccountKey& key, std::string scope);

}  // namespace serindo::cloud
