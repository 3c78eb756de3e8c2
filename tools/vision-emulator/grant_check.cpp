/*
 * Decides whether a signed JWT assertion earns an access grant for one service account. The public
 * key is derived once from the account's private key and kept for the life of the checker. A check
 * splits and decodes the token, verifies the signature, and only then looks at issuer, audience,
 * times and scopes, stopping at the first failure with an error and a description. No value
 * returned means the assertion is accepted.
 */
#include "grant_check.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "base/base64.h"
#include "cloud/private_key.h"

namespace serindo::vision_emulator {
namespace {

constexpr long long kClockSkew = 60;      // seconds a client's clock may be ahead
// The refusal text in check() says 60 minutes and has to follow this value.
constexpr long long kMaxLifetime = 3600;  // exp - iat

// Passes the key through its public DER form, so the result holds no private part. The caller owns
// the returned key and must free it.
EVP_PKEY* public_half(const std::string& private_pem) {
  // The program's own reader: the key it signs with is the one checked here.
  const cloud::PrivateKey priv = cloud::read_rsa_private_key(private_pem);
  if (!priv) throw std::runtime_error("the key file's private key cannot be read");
  unsigned char* der = nullptr;
  int len = i2d_PUBKEY(priv.get(), &der);
  if (len <= 0) throw std::runtime_error("the key file's public key cannot be derived");
  // d2i_PUBKEY moves the pointer it is given, so a copy is passed and der still points to the
  // start for freeing.
  const unsigned char* p = der;
  EVP_PKEY* pub = d2i_PUBKEY(nullptr, &p, len);
  OPENSSL_free(der);
  if (!pub) throw std::runtime_error("the key file's public key cannot be derived");
  return pub;
}

bool verify_rs256(EVP_PKEY* key, const std::string& data, const std::string& signature) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The digest is fixed here and not taken from the token's header.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1) return false;
  // A mismatch returns 0 and other errors may be negative, so only 1 counts as verified.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

std::optional<nlohmann::json> json_part(const std::string& encoded) {
  auto text = base64url_decode(encoded);
  if (!text) return std::nullopt;
  auto j = nlohmann::json::parse(*text, nullptr, false);
  // A failed parse gives a discarded value, which is not an object either, so this test covers
  // both cases.
  if (!j.is_object()) return std::nullopt;
  return j;
}

// A missing claim and one that isn't a string look the same to the caller: both give an empty
// string.
std::string text_claim(const nlohmann::json& j, const char* name) {
  auto it = j.find(name);
  return (it != j.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

std::optional<long long> time_claim(const nlohmann::json& j, const char* name) {
  auto it = j.find(name);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  // Going through double accepts fractional times and cuts the fraction: 1700000000.9 becomes
  // 1700000000.
  return static_cast<long long>(it->get<double>());
}

}  // namespace

// Throws when the public key can't be derived, so a constructed checker always has a key to verify
// with.
GrantChecker::GrantChecker(const cloud::ServiceAccountKey& key, std::vector<std::string> audiences,
                           std::vector<std::string> accepted_scopes)
    : client_email_(key.client_email),
      key_id_(key.private_key_id),
      audiences_(std::move(audiences)),
      scopes_(std::move(accepted_scopes)),
      public_key_(public_half(key.private_key)) {}

GrantChecker::~GrantChecker() { EVP_PKEY_free(public_key_); }

std::optional<GrantChecker::Refusal> GrantChecker::check(const std::string& assertion,
                                                         std::chrono::system_clock::time_point now,
                                                         std::vector<std::string>* granted) const {
  auto refuse = [](std::string error, std::string description) {
    return std::optional<Refusal>(Refusal{std::move(error), std::move(description)});
  };
  const auto first = assertion.find('.');
  const auto second = first == std::string::npos ? std::string::npos : assertion.find('.', first + 1);
  // Exactly two dots are required: "a.b" and "a.b.c.d" are both refused.
  if (second == std::string::npos || assertion.find('.', second + 1) != std::string::npos)
    return refuse("invalid_grant", "Invalid JWT: Token must be a short-lived token and in a reasonable timeframe");
  auto header = json_part(assertion.substr(0, first));
  // For "aa.bbb.cc" the dots are at 2 and 6, so the claims start at 3 and are 3 characters long.
  auto claims = json_part(assertion.substr(first + 1, second - first - 1));
  auto signature = base64url_decode(assertion.substr(second + 1));
  if (!header || !claims || !signature) return refuse("invalid_grant", "Invalid JWT: the token cannot be decoded");

  if (text_claim(*header, "alg") != "RS256") return refuse("invalid_grant", "Invalid JWT: alg must be RS256");
  // The key id is compared only if both sides have one. A kid that isn't a string reads as empty
  // and is refused.
  if (!key_id_.empty() && header->contains("kid") && text_claim(*header, "kid") != key_id_)
    return refuse("invalid_grant", "Invalid JWT Signature.");
  // The signature covers the encoded header and claims with the dot between them, exactly as sent,
  // not the decoded JSON.
  if (!verify_rs256(public_key_, assertion.substr(0, second), *signature))
    return refuse("invalid_grant", "Invalid JWT Signature.");

  if (text_claim(*claims, "iss") != client_email_) return refuse("invalid_grant", "Invalid JWT: unknown issuer");
  const std::string aud = text_claim(*claims, "aud");
  if (std::find(audiences_.begin(), audiences_.end(), aud) == audiences_.end())
    return refuse("invalid_grant", "Invalid JWT: audience \"" + aud + "\" is not this token service");

  const long long t = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  auto iat = time_claim(*claims, "iat");
  auto exp = time_claim(*claims, "exp");
  // The clock allowance applies to iat only. With t = 1000, an iat of 1060 passes and 1061 fails,
  // while exp must be at least 1001. A lifetime of exactly 3600 seconds is still accepted.
  if (!iat || !exp || *iat > t + kClockSkew || *exp <= t || *exp - *iat > kMaxLifetime || *exp <= *iat)
    return refuse("invalid_grant",
                  "Invalid JWT: Token must be a short-lived token (60 minutes) and in a reasonable "
                  "timeframe. Check your iat and exp values in the JWT claim.");

  std::istringstream requested(text_claim(*claims, "scope"));
  std::string scope;
  bool any = false;
  std::vector<std::string> served;
  // Scopes are separated by whitespace. Unknown ones are dropped as long as at least one is
  // served, so the grant can be smaller than the request.
  while (requested >> scope) {
    any = true;
    if (std::find(scopes_.begin(), scopes_.end(), scope) != scopes_.end()) served.push_back(scope);
  }
  if (!any) return refuse("invalid_scope", "Empty or missing scope not allowed.");
  if (served.empty()) return refuse("invalid_scope", "The requested scope is not served here.");
  // Written only on success and may be null; after a refusal the caller's list is unchanged.
  if (granted) *granted = std::move(served);
  return std::nullopt;
}

}  // namespace serindo::vision_emulator
