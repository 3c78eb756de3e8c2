/*
 * Checks the signed assertion that a client trades for a token, with no network involved:
 * make_jwt_assertion signs it and the emulator's GrantChecker judges it. The suite creates two key
 * files once, and the helpers load a new copy on each call, so a test can alter a key's fields
 * without affecting another. One test reads the claims of a good assertion; the other spoils one
 * thing per row and expects the matching refusal.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "cloud/jwt.h"
#include "cloud/service_account.h"
#include "grant_check.h"
#include "support.h"

namespace serindo::cloud {
namespace {

using namespace std::chrono_literals;
using testsupport::TempDir;
using vision_emulator::GrantChecker;

// Nothing connects to this address. It only has to be the same text in the assertion's "aud" claim
// and in the checker's list.
constexpr const char* kTokenUri = "http://127.0.0.1:9/token";
constexpr const char* kScope = "https://www.googleapis.com/auth/cloud-vision";

class TokenAssertion : public ::testing::Test {
 protected:
  // The two files hold separately generated RSA keys, which the wrong-signature case depends on.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    testsupport::make_key_file(dir_->file("key.json"), kTokenUri);
    testsupport::make_key_file(dir_->file("other.json"), kTokenUri);
  }
  static void TearDownTestSuite() { delete dir_; }

  static ServiceAccountKey key() { return load_service_account_key(dir_->file("key.json")); }
  static ServiceAccountKey other() { return load_service_account_key(dir_->file("other.json")); }
  static GrantChecker checker() { return GrantChecker(key(), {kTokenUri}, {kScope}); }

  // Decodes one dot-separated part. For "h.c.s" and index 1, begin moves to 2 and the next dot is
  // at 3, so "c" is taken. Use index 0 or 1 only: the third part is a signature, not JSON.
  static nlohmann::json part(const std::string& jwt, int index) {
    std::size_t begin = 0;
    for (int i = 0; i < index; ++i) begin = jwt.find('.', begin) + 1;
    return nlohmann::json::parse(*base64url_decode(jwt.substr(begin, jwt.find('.', begin) - begin)));
  }

  static TempDir* dir_;
};
TempDir* TokenAssertion::dir_ = nullptr;

TEST_F(TokenAssertion, CarriesTheDocumentedClaimsAndVerifiesWithThePublicKey) {
  // Signing and checking are given this same instant, so the outcome does not depend on how long
  // the test takes.
  const auto now = std::chrono::system_clock::now();
  const std::string jwt = make_jwt_assertion(key(), kScope, now);
  auto header = part(jwt, 0);
  auto claims = part(jwt, 1);
  EXPECT_EQ(header["alg"], "RS256");
  EXPECT_EQ(header["typ"], "JWT");
  EXPECT_EQ(header["kid"], key().private_key_id);
  EXPECT_EQ(claims["iss"], key().client_email);
  EXPECT_EQ(claims["scope"], kScope);
  EXPECT_EQ(claims["aud"], kTokenUri);
  EXPECT_EQ(claims["exp"].get<long long>() - claims["iat"].get<long long>(), 3600);
  // The claim holds whole seconds, so a difference of one second is allowed for rounding.
  EXPECT_NEAR(claims["iat"].get<double>(),
              std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count(), 1);
  // check() returns the refusal, if there is one; an empty result means the assertion was
  // accepted.
  EXPECT_FALSE(checker().check(jwt, now));
}

TEST_F(TokenAssertion, GrantCheckerRefusesWhatGoogleRefuses) {
  const auto now = std::chrono::system_clock::now();
  const std::string good = make_jwt_assertion(key(), kScope, now);

  // Claims the first account's email and key id but signs with the second key, so only the
  // signature gives it away.
  ServiceAccountKey same_email_other_key = other();
  same_email_other_key.client_email = key().client_email;
  same_email_other_key.private_key_id = key().private_key_id;
  ServiceAccountKey other_issuer = key();
  other_issuer.client_email = "someone@else.iam.gserviceaccount.com";
  ServiceAccountKey other_audience = key();
  other_audience.token_uri = "https://oauth2.googleapis.com/token";

  // The claims part replaced by one that asks for more: the signature no longer fits.
  std::string tampered = good;
  {
    // Only the text between the two dots is replaced; the header and the old signature stay. In
    // "h.c.s" the dots are at 1 and 3, so one character is replaced from position 2.
    auto first = tampered.find('.'), second = tampered.find('.', first + 1);
    auto claims = part(good, 1);
    claims["scope"] = "https://www.googleapis.com/auth/cloud-platform";
    tampered.replace(first + 1, second - first - 1, base64url_encode(claims.dump()));
  }

  struct Case {
    const char* name;
    std::string assertion;
    // The time the checker is told. An assertion lives 3600 seconds, so checking it 3601 seconds
    // later finds it expired without any waiting.
    std::chrono::system_clock::time_point at;
    std::string error;
  } cases[] = {
      {"another private key", make_jwt_assertion(same_email_other_key, kScope, now), now, "invalid_grant"},
      {"another issuer", make_jwt_assertion(other_issuer, kScope, now), now, "invalid_grant"},
      {"another audience", make_jwt_assertion(other_audience, kScope, now), now, "invalid_grant"},
      {"expired", good, now + 3601s, "invalid_grant"},
      {"issued in the future", make_jwt_assertion(key(), kScope, now + 10min), now, "invalid_grant"},
      {"tampered claims", tampered, now, "invalid_grant"},
      {"not a JWT", "abc.def", now, "invalid_grant"},
      {"no scope", make_jwt_assertion(key(), "", now), now, "invalid_scope"},
      {"foreign scope", make_jwt_assertion(key(), "https://www.googleapis.com/auth/drive", now), now, "invalid_scope"},
  };
  for (const auto& c : cases) {
    auto refusal = checker().check(c.assertion, c.at);
    ASSERT_TRUE(refusal) << c.name;
    EXPECT_EQ(refusal->error, c.error) << c.name;
  }
}

}  // namespace
}  // namespace serindo::cloud
