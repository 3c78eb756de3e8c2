/*
 * Builds the signed assertion that a service account trades for an access token. The header and
 * the claims are serialised and encoded, and the joined text goes to the signing function, which
 * parses the PEM key anew on each call. A key that cannot be read and a failing OpenSSL step both
 * end in the same CredentialsError.
 */
#include "cloud/jwt.h"

#include <openssl/evp.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "cloud/private_key.h"

namespace serindo::cloud {
namespace {

// Names no key material: only that signing failed.
[[noreturn]] void fail() { throw CredentialsError("the service-account private key could not sign the token request"); }

}  // namespace

std::string rs256_sign(const std::string& private_key_pem, std::string_view data) {
  PrivateKey pkey = read_rsa_private_key(private_key_pem);
  if (!pkey) fail();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) != 1) fail();
  std::size_t size = 0;
  auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  // Without an output buffer this call only reports the largest signature size, 256 bytes for a
  // 2048-bit key; the second call signs.
  if (EVP_DigestSign(ctx.get(), nullptr, &size, bytes, data.size()) != 1) fail();
  std::string signature(size, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, bytes, data.size()) != 1)
    fail();
  signature.resize(size);
  return signature;
}

std::string make_jwt_assertion(const ServiceAccountKey& key, const std::string& scope,
                               std::chrono::system_clock::time_point issued_at) {
  nlohmann::ordered_json header = {{"alg", "RS256"}, {"typ", "JWT"}};
  if (!key.private_key_id.empty()) header["kid"] = key.private_key_id;
  const auto iat = std::chrono::duration_cast<std::chrono::seconds>(issued_at.time_since_epoch()).count();
  nlohmann::ordered_json claims = {
      {"iss", key.client_email}, {"scope", scope}, {"aud", key.token_uri}, {"iat", iat}, {"exp", iat + 3600}};
  // The signature covers this encoded text, so the same string must be signed and sent.
  std::string signing_input = base64url_encode(header.dump()) + "." + base64url_encode(claims.dump());
  return signing_input + "." + base64url_encode(rs256_sign(key.private_key, signing_input));
}

}  // namespace serindo::cloud
