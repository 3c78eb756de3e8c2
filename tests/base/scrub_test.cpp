// Secrets that a service's text may echo are taken out before it reaches a
// log line or a box; everything else stays exactly as it was.
#include <gtest/gtest.h>

#include <string>

#include "base/scrub.h"
#include "support/pem_text.h"

namespace serindo {
namespace {

using testsupport::fake_private_key;
using testsupport::private_key_begin;
using testsupport::private_key_end;

TEST(ScrubSecrets, TokensJwtsAndPrivateKeysAreTakenOutAndNothingElse) {
  const std::string jwt = "eyJhbGciOiJSUzI1NiJ9.eyJpc3MiOiJ4In0.c2lnbmF0dXJl-_";
  const std::string key = fake_private_key("MIIEvQIBADANBgkqhkiG9w0BAQEFAASC");
  struct Case {
    const char* what;
    std::string text;
    std::string scrubbed;
  } cases[] = {
      {"plain words", "PERMISSION_DENIED: Missing or insufficient permissions.",
       "PERMISSION_DENIED: Missing or insufficient permissions."},
      {"empty", "", ""},
      {"a bearer token", "header was Authorization: Bearer abc.DEF-123_~+/= and more",
       "header was Authorization: Bearer [token removed] and more"},
      {"bearer in another case, a tab", "bearer\tsecret", "bearer [token removed]"},
      {"the word bearer alone", "the bearer of bad news: ", "the bearer [token removed] bad news: "},
      {"bearer at the end", "Bearer", "Bearer"},
      {"bearer inside a word", "xBearer secret", "xBearer secret"},
      {"a Google access token", "token ya29.a0AfB_byC-x.y was refused", "token [token removed] was refused"},
      {"an access token after an equals sign", "access_token=ya29.zzz&x=1", "access_token=[token removed]&x=1"},
      {"a JWT", "assertion " + jwt + " is invalid", "assertion [JWT removed] is invalid"},
      {"a JWT in JSON quotes", "{\"assertion\":\"" + jwt + "\"}", "{\"assertion\":\"[JWT removed]\"}"},
      {"two dots but no JSON start", "host a.b.c and abc.def.ghi", "host a.b.c and abc.def.ghi"},
      {"eyJ with one dot only", "eyJabc.def", "eyJabc.def"},
      {"a private key", "key: " + key + " end", "key: [private key removed] end"},
      {"an RSA private key", fake_private_key("AAA", "RSA") + "\n", "[private key removed]\n"},
      {"a JSON-escaped key",
       std::string(1, '"').append(private_key_begin()) + "\\nMIIE\\n" + private_key_end() + "\\n\"",
       "\"[private key removed]\\n\""},
      {"a key behind a bearer", "Bearer " + key, "Bearer [private key removed]"},
      {"a key cut off", "start " + private_key_begin() + "\nMIIEvQIBADAN", "start [private key removed]"},
      {"a certificate stays", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----",
       "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----"},
      {"Korean around a token", "토큰 Bearer 비밀 거부", "토큰 Bearer 비밀 거부"},
      // Tokens by the name of the field that holds them, whatever they look like.
      {"an access token in a form", "grant failed for access_token=abc-DEF.123&expires_in=3599",
       "grant failed for access_token=[token removed]&expires_in=3599"},
      {"an access token in JSON", R"({"access_token": "emulator-owner", "token_type": "Bearer"})",
       R"({"access_token": "[token removed]", "token_type": "Bearer"})"},
      {"an access token in another case, no blanks", "ACCESS_TOKEN:\"x1\"", "ACCESS_TOKEN:\"[token removed]\""},
      {"a refresh token and an id token", "refresh_token=r1/abc id_token = i.d",
       "refresh_token=[token removed] id_token = [token removed]"},
      {"the field's name alone", "no access_token in the answer", "no access_token in the answer"},
      {"the field's name inside a word", "my_access_token=abc", "my_access_token=abc"},
      {"Basic credentials", "sent Authorization: Basic dXNlcjpwYXNz== and was refused",
       "sent Authorization: Basic [credentials removed] and was refused"},
      {"Basic in JSON, another case", R"({"authorization": "basic dXNlcjpw"})",
       R"({"authorization": "basic [credentials removed]"})"},
      {"a proxy's Basic credentials",
       "Proxy-Authorization: Basic Zm9vOmJhcg==", "Proxy-Authorization: Basic [credentials removed]"},
      {"another scheme", "Authorization: Negotiate YIIGhgYGKwYBBQUC", "Authorization: Negotiate [credentials removed]"},
      {"the header's name alone", "Authorization: missing", "Authorization: missing"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scrub_secrets(c.text), c.scrubbed) << c.what;
    EXPECT_EQ(scrub_secrets(scrub_secrets(c.text)), c.scrubbed) << c.what << ": not stable";
  }
}

}  // namespace
}  // namespace serindo
