/*
 * Checks how the Vision client is set up: the endpoint read from the emulator variable, the
 * endpoints a key may be paired with, and the moment the process-wide client becomes available.
 * The variable is state of the whole process, so tests that depend on it set it through a scoped
 * object. The client tests write a key file to a temporary directory, then pass it to the loader
 * or to create_client.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "cloud/vision_client.h"
#include "support.h"

namespace serindo::cloud {
namespace {

// Sets or clears VISION_EMULATOR_HOST for one scope.
class EmulatorHost {
 public:
  explicit EmulatorHost(const char* value) {
    if (value)
      setenv(kVisionEmulatorHostVariable, value, 1);
    else
      unsetenv(kVisionEmulatorHostVariable);
  }
  // Clears the variable instead of restoring it, so a value set before the test run is gone after
  // the first scope.
  ~EmulatorHost() { unsetenv(kVisionEmulatorHostVariable); }
};

TEST(VisionEndpoint, FollowsTheEmulatorVariable) {
  struct Case {
    const char* value;
    const char* endpoint;  // nullptr = refused
  } cases[] = {
      {nullptr, "https://vision.googleapis.com"},
      {"", "https://vision.googleapis.com"},
      {"127.0.0.1:8085", "http://127.0.0.1:8085"},
      {"localhost:9000", "http://localhost:9000"},
      {"[::1]:8085", "http://[::1]:8085"},
      {"127.0.0.1", nullptr},
      {"127.0.0.1:0", nullptr},
      {"127.0.0.1:70000", nullptr},
      {"http://127.0.0.1:8085", nullptr},
      {"127.0.0.1:8085/v1", nullptr},
      {"evil.example:80@x", nullptr},
      {"vision.example:8085", nullptr},  // plain HTTP to another machine
      {"192.0.2.1:8085", nullptr},
  };
  for (const auto& c : cases) {
    EmulatorHost env(c.value);
    if (c.endpoint) {
      EXPECT_EQ(vision_endpoint_from_environment(), c.endpoint) << (c.value ? c.value : "(unset)");
    } else {
      // Refused rows need a non-null value, because it is streamed here without the null check
      // used above.
      EXPECT_THROW(vision_endpoint_from_environment(), VisionError) << c.value;
    }
  }
}

TEST(VisionClientSetup, NeverSendsATokenFromAnHttpsTokenServiceOverPlainHttp) {
  testsupport::TempDir dir;
  testsupport::make_key_file(dir.file("key.json"));  // Google's token_uri
  ServiceAccountKey key = load_service_account_key(dir.file("key.json"));
  // The key's token service uses HTTPS, so only the endpoint's scheme decides the three outcomes:
  // http is refused, https accepted, ftp refused.
  VisionOptions options;
  options.endpoint = "http://127.0.0.1:8085";
  try {
    make_vision_client(key, options);
    FAIL() << "accepted";
  } catch (const VisionError& e) {
    EXPECT_NE(std::string(e.what()).find("never sent unencrypted"), std::string::npos) << e.what();
  }
  options.endpoint = "https://vision.googleapis.com";
  EXPECT_NO_THROW(make_vision_client(key, options));
  options.endpoint = "ftp://vision.googleapis.com";
  EXPECT_THROW(make_vision_client(key, options), VisionError);
}

TEST(VisionClientSetup, ProcessClientExistsOnlyAfterAGoodKeyFile) {
  EXPECT_THROW(client(), std::logic_error);
  testsupport::TempDir dir;
  EXPECT_THROW(create_client(dir.file("missing.json")), CredentialsError);
  // A failed creation must leave no half-made client behind. This order works only while no
  // earlier test in the process has created one.
  EXPECT_THROW(client(), std::logic_error);
  testsupport::make_key_file(dir.file("key.json"));
  EmulatorHost env(nullptr);
  create_client(dir.file("key.json"));
  EXPECT_NO_THROW(client());
}

}  // namespace
}  // namespace serindo::cloud
