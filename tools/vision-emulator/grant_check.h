#pragma once

// Checks the OAuth 2.0 JWT-bearer grant of a service account the way Google's
// token service does: RS256 signature with the account's public key, issuer,
// audience, scope and the time claims.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/service_account.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace serindo::vision_emulator {

class GrantChecker {
 public:
  // Keeps only the public half of the key. audiences: the token URLs a grant
  // may name as "aud". accepted_scopes: a grant must ask for one of them.
  GrantChecker(const cloud::ServiceAccountKey& key, std::vector<std::string> audiences,
               std::vector<std::string> accepted_scopes);
  ~GrantChecker();

  struct Refusal {
    std::string error;        // OAuth error code: invalid_grant, invalid_scope
    std::string description;  // error_description
  };
  // Absent when the assertion is good; then *granted (when given) receives the
  // scopes asked for that are served. Thread-safe (nothing changes after
  // construction).
  std::optional<Refusal> check(const std::string& assertion, std::chrono::system_clock::time_point now,
                               std::vector<std::string>* granted = nullptr) const;
  // The key id ("kid") this checker knows the account's key by; may be empty.
  const std::string& key_id() const { return key_id_; }

 private:
  std::string client_email_;
  std::string key_id_;
  std::vector<std::string> audiences_;
  std::vector<std::string> scopes_;
  EVP_PKEY* public_key_ = nullptr;
};

}  // namespace serindo::vision_emulator
