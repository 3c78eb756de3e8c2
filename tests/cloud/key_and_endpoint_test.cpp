// What the program accepts as a key file and as a request address: an unusable
// key ends start-up with one line naming the file and the field; plain HTTP
// goes only to this machine; nothing but HTTPS and that loopback HTTP reaches
// the network.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cloud/endpoint.h"
#include "cloud/http_client.h"
#include "cloud/service_account.h"
#include "support.h"

namespace serindo::cloud {
namespace {

TEST(Endpoint, HttpsAnywhereAndPlainHttpOnlyToThisMachine) {
  struct Case {
    const char* url;
    std::optional<Transport> transport;
  } cases[] = {
      {"https://oauth2.googleapis.com/token", Transport::https},
      {"https://vision.googleapis.com", Transport::https},
      {"HTTPS://vision.googleapis.com:443/v1", Transport::https},
      {"https://[2001:db8::1]:8443/token", Transport::https},
      {"http://127.0.0.1:8085/token", Transport::loopback_http},
      {"http://127.5.6.7:1", Transport::loopback_http},
      {"http://localhost:9000", Transport::loopback_http},
      {"http://[::1]:8085/token", Transport::loopback_http},
      {"http://[::1]", Transport::loopback_http},
      {"file:///etc/passwd", std::nullopt},
      {"ftp://vision.googleapis.com", std::nullopt},
      {"gopher://127.0.0.1:70", std::nullopt},
      {"oauth2.googleapis.com/token", std::nullopt},
      {"", std::nullopt},
      {"http://oauth2.googleapis.com/token", std::nullopt},
      {"http://128.0.0.1:80", std::nullopt},
      {"http://127.1:80", std::nullopt},  // short forms are not taken for loopback
      {"http://127.0.0.1.evil.example", std::nullopt},
      {"http://localhost.evil.example", std::nullopt},
      {"http://127.0.0.1@evil.example/", std::nullopt},
      {"https://user:password@oauth2.googleapis.com/token", std::nullopt},
      {"https://", std::nullopt},
      {"https://host:0/", std::nullopt},
      {"https://host:99999/", std::nullopt},
      {"https://ho st/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const EndpointCheck check = check_endpoint(c.url);
    EXPECT_EQ(check.transport, c.transport);
    EXPECT_EQ(check.problem.empty(), c.transport.has_value()) << check.problem;
  }
}

TEST(Endpoint, RequestsToOtherSchemesOrHostsAreNeverMade) {
  for (const char* url :
       {"file:///etc/passwd", "http://192.0.2.1:9/token", "ftp://127.0.0.1:21/x", "dict://127.0.0.1:2628/"}) {
    try {
      http_post(url, "text/plain", "secret-body");
      ADD_FAILURE() << "made: " << url;
    } catch (const HttpError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("POST ") + url + " not made: "), std::string::npos) << e.what();
    }
  }
}

class KeyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::make_key_file(dir_.file("good.json"));
    std::ifstream in(dir_.file("good.json"));
    good_ = nlohmann::json::parse(in);
  }
  std::string write(const std::string& name, const std::string& content) {
    std::ofstream(dir_.file(name), std::ios::binary) << content;
    return dir_.file(name);
  }
  // The message of the CredentialsError, or "" when the key is accepted.
  static std::string refusal(const std::string& path) {
    try {
      load_service_account_key(path);
      return "";
    } catch (const CredentialsError& e) {
      return e.what();
    }
  }
  testsupport::TempDir dir_;
  nlohmann::json good_;
};

TEST_F(KeyFiles, TokenServiceMustBeHttpsOrThisMachine) {
  struct Case {
    const char* token_uri;
    const char* problem;  // nullptr = accepted
  } cases[] = {
      {"https://oauth2.googleapis.com/token", nullptr},
      {"http://127.0.0.1:9/token", nullptr},  // the local stand-ins of the tests and the demo
      {"http://localhost:8085/token", nullptr},
      {"file:///etc/passwd", "field \"token_uri\" is not an https address: \"file:///etc/passwd\""},
      {"ftp://oauth2.googleapis.com/token", "field \"token_uri\" is not an https address"},
      {"http://oauth2.googleapis.com/token", "field \"token_uri\" is a plain-HTTP address of another machine"},
      {"https://me:s3cret-pw@oauth2.googleapis.com/token",
       "field \"token_uri\" is an address with a user name or password: \"https://***@oauth2.googleapis.com/token\""},
      // A '/' in the password does not end the user information.
      {"https://me:pa/ss-s3cret@oauth2.googleapis.com/token", "is an address with a user name or password"},
      {"https://s3cret-token@oauth2.googleapis.com/token", "is an address with a user name or password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token_uri);
    nlohmann::json key = good_;
    key["token_uri"] = c.token_uri;
    const std::string path = write("key.json", key.dump());
    const std::string why = refusal(path);
    if (!c.problem) {
      EXPECT_EQ(why, "");
      continue;
    }
    EXPECT_EQ(why.rfind("credentials file \"" + path + "\": ", 0), 0u) << why;
    EXPECT_NE(why.find(c.problem), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_EQ(why.find("s3cret"), std::string::npos) << why;
  }
}

// The address goes into every token request and its log lines and boxes: a
// key whose "client_email" holds anything else (its own private key, pasted
// into the wrong field) is refused by the field's name, never quoted.
TEST_F(KeyFiles, TheServiceAccountMustBeAnAddressAndIsNeverQuotedWhenItIsNot) {
  const std::string pem = good_["private_key"].get<std::string>();
  const std::string key_body = pem.substr(pem.find('\n') + 1, 24);
  struct Case {
    std::string email;
    bool accepted;
  } cases[] = {
      {"serindo-test@serindo-test.iam.gserviceaccount.com", true},
      {"a.b+c_d@x-y.example", true},
      {pem, false},
      {"name@" + pem, false},
      {"serindo@test.iam.gserviceaccount.com\nINFO:root:forged", false},
      {"two words@example.com", false},
      {"no-at-sign.example.com", false},
      {"@example.com", false},
      {"name@", false},
      {"name@localhost", false},
      {"a@b@example.com", false},
      {"name@-example.com", false},
      {"name@example..com", false},
      {".name@example.com", false},
      {"\"quoted\"@example.com", false},
      {"이름@example.com", false},
      {std::string(65, 'a') + "@example.com", false},
      {"a@" + std::string(250, 'b') + ".com", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email.substr(0, 60));
    nlohmann::json key = good_;
    key["client_email"] = c.email;
    const std::string path = write("key.json", key.dump());
    const std::string why = refusal(path);
    if (c.accepted) {
      EXPECT_EQ(why, "");
      continue;
    }
    EXPECT_EQ(why, "credentials file \"" + path + "\": field \"client_email\" is not an e-mail address");
  }
  // A private key in the token service's address is not shown either.
  nlohmann::json key = good_;
  key["token_uri"] = pem;
  const std::string why = refusal(write("key.json", key.dump()));
  EXPECT_NE(why.find("field \"token_uri\""), std::string::npos) << why;
  EXPECT_EQ(why.find(key_body), std::string::npos) << why;
  EXPECT_EQ(why.find("PRIVATE KEY"), std::string::npos) << why;
}

TEST(Endpoint, MessagesShowAnAddressWithoutItsUserInformation) {
  struct Case {
    const char* url;
    const char* shown;
  } cases[] = {
      {"https://oauth2.googleapis.com/token", "https://oauth2.googleapis.com/token"},
      {"https://me:pw@host:8443/token?x=1", "https://***@host:8443/token?x=1"},
      {"https://me:pa/ss@host/token", "https://***@host/token"},
      {"https://a@b@host/", "https://***@host/"},
      {"https://host/token?mail=a@b", "https://host/token?mail=a@b"},
      {"me:pw@host", "***@host"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(address_for_messages(c.url), c.shown) << c.url;
  try {
    http_post("https://me:s3cret@127.0.0.1:9/token", "text/plain", "body");
    ADD_FAILURE() << "made";
  } catch (const HttpError& e) {
    EXPECT_EQ(std::string(e.what()),
              "POST https://***@127.0.0.1:9/token not made: an address with a user name or password");
  }
}

TEST_F(KeyFiles, FilesThatAreNoKeyAreRefusedBeforeTheyAreReadWhole) {
  const std::string folder = dir_.file("folder.json");
  std::filesystem::create_directory(folder);
  // 100 MB, sparse: refused by its size, so it is never read into memory.
  const std::string huge = write("huge.json", "");
  ASSERT_EQ(truncate(huge.c_str(), 100 * 1024 * 1024), 0);
  const std::string deep = write("deep.json", std::string(100'000, '[') + std::string(100'000, ']'));
  nlohmann::json deep_member = good_;
  deep_member["extra"] = nlohmann::json::array();
  std::string deep_member_text = deep_member.dump();
  deep_member_text.replace(deep_member_text.find("[]"), 2, std::string(70, '[') + std::string(70, ']'));
  const std::string deep_inside = write("deep-inside.json", deep_member_text);
  // The beginning of this run's own key (its first line and the start of the
  // next), cut off inside the text: a file that is no JSON but holds key text.
  const std::string pem = good_["private_key"].get<std::string>();
  const std::string key_start = pem.substr(0, pem.find('\n') + 5);
  const std::string key_body = key_start.substr(key_start.size() - 4);
  const std::string bad_json = write("bad.json", "{\"private_key\": \"" + key_start + "\"}");
  struct Case {
    std::string path;
    std::string problem;
  } cases[] = {
      {dir_.file("missing.json"), ": does not exist"},
      {folder, ": is a folder, not a file"},
      {"/dev/zero", ": is not a regular file"},
      {huge, ": is larger than 262144 bytes (104857600 bytes)"},
      {deep, ": nests lists and mappings deeper than 64 levels"},
      {deep_inside, ": nests lists and mappings deeper than 64 levels"},
      {bad_json, ": is not valid JSON (parse error at line 2, column 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string why = refusal(c.path);
    EXPECT_EQ(why.rfind("credentials file \"" + c.path + "\"" + c.problem, 0), 0u) << why;
    // The JSON library's message quotes what it read last: never a key's text.
    EXPECT_EQ(why.find(key_body), std::string::npos) << why;
    EXPECT_EQ(why.find("PRIVATE KEY"), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace serindo::cloud
