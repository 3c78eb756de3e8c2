/*
 * Trades a service account's signed assertion for an access token over HTTP and keeps that token
 * in memory until it is due for replacement. A call to access_token takes the lock, returns the
 * cached token while the clock is before the refresh time, and otherwise runs fetch, which signs,
 * posts, checks the answer and then stores the token with its refresh time. Signing, transport and
 * parsing errors that fetch catches leave as TokenError, with the endpoint and account in front.
 */
#include "cloud/token_source.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/logging.h"
#include "base/scrub.h"
#include "base/text.h"
#include "cloud/endpoint.h"
#include "cloud/jwt.h"
#include "shared/bounded_json.h"

namespace serindo::cloud {
namespace {

// A token goes into an Authorization header: printable ASCII without blanks only.
bool is_header_safe(const std::string& token) {
  for (unsigned char c : token)
    if (c <= 0x20 || c >= 0x7F) return false;
  return !token.empty();
}

class ServiceAccountTokenSource final : public TokenSource {
 public:
  ServiceAccountTokenSource(ServiceAccountKey key, std::string scope, TokenSourceOptions options)
      : key_(std::move(key)), scope_(std::move(scope)), options_(std::move(options)) {
    if (!options_.now) options_.now = [] { return std::chrono::steady_clock::now(); };
  }

  std::string access_token() override {
    // Held across the exchange, so that concurrent callers wait for one
    // request instead of each making their own.
    std::lock_guard lock(mutex_);
    // Read after the lock is taken, so a caller that waited for another's exchange compares a
    // fresh time and finds the new token. It is also the start of the lifetime in fetch, so the
    // time the request takes counts against the token.
    const auto now = options_.now();
    if (cached_ && now < refresh_at_) return *cached_;
    fetch(now);
    return *cached_;
  }

 private:
  // Runs with mutex_ held by access_token. The throw statements all come before cached_ and
  // refresh_at_ are written, so a refused exchange leaves the pair as it was and the next call
  // tries again.
  void fetch(std::chrono::steady_clock::time_point now) {
    // The key's own fields, quoted: scrubbed like any text from outside.
    const std::string where =
        scrub_secrets("token request to " + address_for_messages(key_.token_uri) + " for " + key_.client_email);
    std::string assertion;
    try {
      // The claims need calendar time that the server can compare, so the wall clock is used here;
      // options_.now times the cache alone.
      assertion = make_jwt_assertion(key_, scope_, std::chrono::system_clock::now());
    } catch (const CredentialsError& e) {
      throw TokenError(where + " failed: " + e.what());
    }
    const std::string body =
        "grant_type=" + percent_encode("urn:ietf:params:oauth:grant-type:jwt-bearer") + "&assertion=" + assertion;
    HttpResponse response;
    try {
      // A connection of its own: a grant is made about once an hour.
      response = HttpClient(options_.ca_file)
                     .post(key_.token_uri, "application/x-www-form-urlencoded", body, {"Accept: application/json"},
                           options_.limits);
    } catch (const HttpError& e) {
      throw TokenError(where + " failed: " + e.what());
    }
    if (response.status < 200 || response.status > 299)
      throw TokenError(where + " was refused: " + describe_http_failure(response));

    nlohmann::json j;
    try {
      j = parse_bounded_json<nlohmann::json>(response.body, "the answer");
    } catch (const JsonReadError& e) {
      throw TokenError(where + ": " + e.what());
    }
    if (!j.is_object()) throw TokenError(where + ": the answer is not a JSON object");
    auto token = j.find("access_token");
    if (token == j.end() || !token->is_string() || !is_header_safe(token->get<std::string>()))
      throw TokenError(where + ": the answer holds no usable \"access_token\"");
    auto expires = j.find("expires_in");
    // The bounds are tested on the double, so the cast to whole seconds below cannot overflow.
    if (expires == j.end() || !expires->is_number() || expires->get<double>() <= 0 ||
        expires->get<double>() > 86400.0 * 365)
      throw TokenError(where + ": the answer holds no usable \"expires_in\"");

    const std::chrono::seconds lifetime{static_cast<long long>(expires->get<double>())};
    // Half the lifetime caps the margin, so a short-lived token is still reused: with the default
    // margin of 300 s, a lifetime of 3600 s gives a refresh after 3300 s, while 400 s gives a
    // margin of 200 s and a refresh after 200 s.
    const auto margin = std::min<std::chrono::seconds>(options_.refresh_margin, lifetime / 2);
    cached_ = token->get<std::string>();
    refresh_at_ = now + lifetime - margin;
    LOG_DEBUG("access token for {} obtained, valid for {} s", scrub_secrets(key_.client_email), lifetime.count());
  }

  const ServiceAccountKey key_;
  const std::string scope_;
  TokenSourceOptions options_;  // fixed after construction

  std::mutex mutex_;                                  // guards the two fields below
  std::optional<std::string> cached_;                 // the current token; never logged
  std::chrono::steady_clock::time_point refresh_at_;  // when the cached token is replaced
};

}  // namespace

std::shared_ptr<TokenSource> make_service_account_token_source(const ServiceAccountKey& key, std::string scope) {
  return make_service_account_token_source(key, std::move(scope), TokenSourceOptions{});
}

std::shared_ptr<TokenSource> make_service_account_token_source(const ServiceAccountKey& key, std::string scope,
                                                               TokenSourceOptions options) {
  return std::make_shared<ServiceAccountTokenSource>(key, std::move(scope), std::move(options));
}

}  // namespace serindo::cloud
