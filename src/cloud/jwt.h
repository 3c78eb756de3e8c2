#pragma once

// The signed JSON Web Token a service account presents in the OAuth 2.0
// JWT-bearer grant.

#include <chrono>
#include <string>
#include <string_view>

#include "cloud/service_account.h"

namespace serindo::cloud {

// The grant's assertion: header {"alg":"RS256","typ":"JWT","kid":private_key_id}
// (kid only when the key has an id), claims iss = client_email, scope,
// aud = token_uri, iat = issued_at and exp = issued_at + 1 hour, signed with
// the key's private key. Throws CredentialsError when signing fails.
std::string make_jwt_assertion(const ServiceAccountKey& key, const std::string& scope,
                               std::chrono::system_clock::time_point issued_at);

// RSASSA-PKCS1-v1_5 with SHA-256 over data, with a PEM private key.
std::string rs256_sign(const std::string& private_key_pem, std::string_view data);

}  // namespace serindo::cloud
