/*
 * Follows a service-account key through granting, caching, refreshing and refusal of tokens,
 * against an emulator process on loopback. The fixture gives each test a new key file and
 * emulator, so a test may stop its emulator without harming the next. Expiry is tested in two
 * ways: with a clock that the test moves by hand, and with two-second tokens and a real wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "cloud/service_account.h"
#include "cloud/token_source.h"
#include "cloud/vision_client.h"
#include "support.h"

namespace serindo::cloud {
namespace {

using namespace std::chrono_literals;
constexpr const char* kScope = "https://www.googleapis.com/auth/cloud-vision";

class TokenFlow : public ::testing::Test {
 protected:
  // The key file has to exist first, because the emulator is started with it.
  void SetUp() override {
    testsupport::make_key_file(dir_.file("key.json"));
    emulator_ = std::make_unique<testsupport::EmulatorProcess>(dir_.file("key.json"));
  }
  // The key as a client holds it: its token_uri names the local token service.
  ServiceAccountKey client_key(const std::string& file = "key.json") {
    ServiceAccountKey key = load_service_account_key(dir_.file(file));
    key.token_uri = emulator_->token_url();
    return key;
  }

  // Declared before emulator_ and so destroyed after it: the emulator is stopped before its folder
  // goes away.
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::EmulatorProcess> emulator_;
};

TEST_F(TokenFlow, GoodKeyGetsATokenThatIsCachedAcrossThreads) {
  auto source = make_service_account_token_source(client_key(), kScope);
  const std::string first = source->access_token();
  EXPECT_FALSE(first.empty());

  std::vector<std::thread> threads;
  std::mutex mutex;
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      // Fetched before taking the lock, so the eight calls can overlap; the mutex guards only the
      // set.
      std::string token = source->access_token();
      std::lock_guard lock(mutex);
      seen.insert(token);
    });
  // Joining all threads first makes it sound to read the set without the lock.
  for (auto& t : threads) t.join();
  // A set with just the first token means that all eight threads were given the cached one.
  EXPECT_EQ(seen, std::set<std::string>{first});
}

TEST_F(TokenFlow, KeyWithAnotherPrivateKeyIsRefused) {
  // Same account name, same key id, but not the key the service knows.
  testsupport::make_key_file(dir_.file("other.json"));
  ServiceAccountKey impostor = client_key("other.json");
  ServiceAccountKey genuine = client_key();
  impostor.client_email = genuine.client_email;
  impostor.private_key_id = genuine.private_key_id;
  auto source = make_service_account_token_source(impostor, kScope);
  try {
    source->access_token();
    FAIL() << "token granted";
  } catch (const TokenError& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("refused: HTTP 400: invalid_grant: Invalid JWT Signature."), std::string::npos) << what;
    EXPECT_NE(what.find(genuine.client_email), std::string::npos) << what;
    // The message should name the account, to help find the wrong key, but must not quote the key
    // itself.
    EXPECT_EQ(what.find("PRIVATE KEY"), std::string::npos) << what;
  }
}

TEST_F(TokenFlow, TokenIsRefreshedShortlyBeforeItExpires) {
  auto now = std::chrono::steady_clock::now();
  TokenSourceOptions options;
  options.refresh_margin = 300s;
  // Captures the variable by reference, so each `now +=` below moves the clock that the source
  // sees.
  options.now = [&] { return now; };
  auto source = make_service_account_token_source(client_key(), kScope, options);
  const std::string first = source->access_token();
  // With a margin of 300 s, a 3600 s token is due for replacement at 3300 s. At 3299 s the first
  // token is still served; two seconds later, at 3301 s, a new one is fetched.
  now += 3299s;  // the emulator's tokens live 3600 s
  EXPECT_EQ(source->access_token(), first);
  now += 2s;
  const std::string second = source->access_token();
  EXPECT_NE(second, first);
  // Goes past the second token's renewal point as well, so renewal must work more than once.
  now += 3600s;
  EXPECT_NE(source->access_token(), second);
}

TEST_F(TokenFlow, UnreachableTokenServiceIsATokenError) {
  ServiceAccountKey key = client_key();
  // The key had to be made before this, since client_key() reads the address from the running
  // emulator.
  emulator_.reset();  // nothing listens there now
  auto source = make_service_account_token_source(key, kScope);
  try {
    source->access_token();
    FAIL() << "token granted";
  } catch (const TokenError& e) {
    EXPECT_NE(std::string(e.what()).find("POST " + key.token_uri + " failed"), std::string::npos) << e.what();
  }
}

TEST(TokenExpiry, ExpiredTokenIsReplacedAndTheServiceRefusesTheOldOne) {
  testsupport::TempDir dir;
  testsupport::make_key_file(dir.file("key.json"));
  testsupport::EmulatorProcess emulator(dir.file("key.json"), {"--token-lifetime", "2"});
  ServiceAccountKey key = load_service_account_key(dir.file("key.json"));
  key.token_uri = emulator.token_url();

  auto source = make_service_account_token_source(key, kScope);
  const std::string first = source->access_token();
  EXPECT_EQ(source->access_token(), first);
  // Slightly longer than the two-second lifetime, so the token has really expired for the service
  // as well as for the source.
  std::this_thread::sleep_for(2100ms);
  EXPECT_NE(source->access_token(), first);

  // A client that keeps using the expired token is turned away with 401.
  HttpResponse r = http_post(emulator.base_url() + "/v1/images:annotate", "application/json", R"({"requests":[]})",
                             {"Authorization: Bearer " + first});
  EXPECT_EQ(r.status, 401);
}

}  // namespace
}  // namespace serindo::cloud
