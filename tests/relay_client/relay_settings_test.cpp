// auth/relay.json: which addresses select relay mode, and the clear refusal
// of every other one before any request is made.
#include "relay/client/relay_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace serindo::relay {
namespace {

TEST(RelaySettings, UsableAddressesAndTheirTargets) {
  struct Case {
    const char* url;
    const char* target;
    const char* host;
    bool tls;
  };
  const Case cases[] = {
      {"https://relay-abc123-an.a.run.app", "relay-abc123-an.a.run.app:443", "relay-abc123-an.a.run.app", true},
      {"https://relay.example.org/", "relay.example.org:443", "relay.example.org", true},
      {"https://relay.example.org:8443", "relay.example.org:8443", "relay.example.org", true},
      {"http://127.0.0.1:50051", "127.0.0.1:50051", "127.0.0.1", false},
      {"http://localhost", "localhost:80", "localhost", false},
      {"http://[::1]:7000/", "[::1]:7000", "[::1]", false},
  };
  for (const auto& c : cases) {
    const RelaySettings s = relay_settings_of_url(c.url, "f");
    EXPECT_EQ(s.target, c.target) << c.url;
    EXPECT_EQ(s.host, c.host) << c.url;
    EXPECT_EQ(s.tls, c.tls) << c.url;
    EXPECT_EQ(s.url, c.url);
  }
}

TEST(RelaySettings, RefusedAddressesSayWhy) {
  struct Case {
    const char* url;
    const char* says;
  };
  const Case cases[] = {
      // Plain http leaves this machine unencrypted: only loopback.
      {"http://relay.example.org", "\"relay\" is"},
      {"http://10.0.0.5:50051", "\"relay\" is"},
      {"ftp://relay.example.org", "\"relay\" is"},
      {"relay.example.org:443", "\"relay\" is"},
      {"https://user:secret@relay.example.org", "\"relay\" is"},
      {"https://relay.example.org/v1/relay", "without a path or query"},
      {"https://relay.example.org?x=1", "without a path or query"},
      {"https://relay.example.org:0", "port"},
      {"https://relay.example.org:99999", "port"},
      {"https://relay.example.org:", "port"},
      {"https://relay.example.org:44a", "port"},
  };
  for (const auto& c : cases) {
    try {
      relay_settings_of_url(c.url, "relay file \"auth/relay.json\"");
      ADD_FAILURE() << c.url << " was taken";
    } catch (const RelaySettingsError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("relay file \"auth/relay.json\": ", 0), 0u) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << c.url << ": " << what;
      // A password in the address never reaches a message.
      EXPECT_EQ(what.find("secret"), std::string::npos) << what;
    }
  }
}

TEST(RelaySettings, TheFile) {
  testsupport::TempDir dir;
  const std::string path = (dir.path() / "relay.json").string();
  // No file: direct mode.
  EXPECT_FALSE(read_relay_settings(path));

  auto write = [&](const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
  write(R"({"relay": "https://relay.example.org", "note": "from the guild's admin"})");
  const auto settings = read_relay_settings(path);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->target, "relay.example.org:443");

  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"", "is not valid JSON"},
      {"{\"relay\": \"https://relay.example.org\"", "is not valid JSON"},
      {"[\"https://relay.example.org\"]", "is not a JSON object"},
      {"{}", "missing field \"relay\""},
      {"{\"relay\": 443}", "must be a non-empty text"},
      {"{\"relay\": \"\"}", "must be a non-empty text"},
      {"{\"relay\": \"http://relay.example.org\"}", "\"relay\" is"},
  };
  for (const auto& c : cases) {
    write(c.text);
    try {
      read_relay_settings(path);
      ADD_FAILURE() << c.text << " was taken";
    } catch (const RelaySettingsError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(path), std::string::npos) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << c.text << ": " << what;
    }
  }
  // A folder in the file's place, and a file far too large.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_THROW(read_relay_settings(path), RelaySettingsError);
  std::filesystem::remove(path);
  write("{\"relay\": \"https://relay.example.org\", \"pad\": \"" + std::string(kMaxRelaySettingsBytes, 'x') + "\"}");
  EXPECT_THROW(read_relay_settings(path), RelaySettingsError);
}

}  // namespace
}  // namespace serindo::relay
