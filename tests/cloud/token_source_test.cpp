/*
 * Gives the token source hand-written answers from a loopback server and checks what it sends,
 * what it accepts and how it words its errors. Each test or table row runs its own server, and
 * key_for points a copy of the suite's key at it. The last test follows a token failure up into
 * the Vision client, where it has to appear as a VisionError.
 */
#include "cloud/token_source.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "cloud/service_account.h"
#include "cloud/vision_client.h"
#include "support.h"

namespace serindo::cloud {
namespace {

// A token service that answers every grant with a fixed status and body.
class FixedTokenService {
 public:
  FixedTokenService(int status, std::string body) {
    // Copies status and body, which are gone once the constructor returns, and captures this as
    // well to store the request's body.
    server_.Post("/token", [=, this](const httplib::Request& req, httplib::Response& res) {
      last_body_ = req.body;
      res.status = status;
      res.set_content(body, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The listening call blocks, so it runs on its own thread. Waiting until the server runs means
    // that the destructor's stop() always has a running server to end.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FixedTokenService() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/token"; }
  std::string last_body_;  // written by the server thread before it answers

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

class TokenAnswers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    testsupport::make_key_file(dir_->file("key.json"));
  }
  static void TearDownTestSuite() { delete dir_; }
  // Changes only the loaded copy, so the shared key file serves any number of addresses.
  static ServiceAccountKey key_for(const std::string& token_uri) {
    ServiceAccountKey key = load_service_account_key(dir_->file("key.json"));
    key.token_uri = token_uri;
    return key;
  }
  static testsupport::TempDir* dir_;
};
testsupport::TempDir* TokenAnswers::dir_ = nullptr;

TEST_F(TokenAnswers, SendsTheJwtBearerGrant) {
  FixedTokenService service(200, R"({"access_token":"ya29.abc","expires_in":3599,"token_type":"Bearer"})");
  auto source = make_service_account_token_source(key_for(service.url()), "https://www.googleapis.com/auth/x");
  EXPECT_EQ(source->access_token(), "ya29.abc");
  const std::string prefix = "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=";
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // for a prefix.
  ASSERT_EQ(service.last_body_.rfind(prefix, 0), 0u) << service.last_body_;
  // A signed JWT has three parts joined by two dots. The prefix contains no dot, so both must come
  // from the assertion.
  EXPECT_EQ(std::count(service.last_body_.begin(), service.last_body_.end(), '.'), 2);
}

TEST_F(TokenAnswers, UnusableAnswersAreTokenErrorsThatNeverRepeatTheBody) {
  // The rows are sized to reach one check each. The nested answer is about 60,000 bytes, under the
  // limit of 65536, so its depth is what gets reported; the one with 100,000 x's is over it. The
  // token with a line break is refused because a token is sent in a request header, where a line
  // break would start another header. "tok-123" marks tokens whose text must not turn up in a
  // message.
  struct Case {
    int status;
    std::string body, error;
  } cases[] = {
      {400, R"({"error":"invalid_grant","error_description":"Invalid JWT Signature."})",
       "was refused: HTTP 400: invalid_grant: Invalid JWT Signature."},
      {500, "", "was refused: HTTP 500"},
      {200, "not json", "the answer: is not valid JSON (parse error at line 1, column 2"},
      {200, R"({"access_token":[)" + std::string(30'000, '[') + std::string(30'001, ']') + "}",
       "the answer: nests lists and mappings deeper than 64 levels"},
      {200, R"({"access_token":"tok-123","expires_in":3600,"x":")" + std::string(100'000, 'x') + "\"}",
       "the answer is larger than 65536 bytes"},
      {200, R"({"expires_in":3600})", "no usable \"access_token\""},
      {200, R"({"access_token":"a\r\nX-Injected: 1","expires_in":3600})", "no usable \"access_token\""},
      {200, R"({"access_token":"","expires_in":3600})", "no usable \"access_token\""},
      {200, R"({"access_token":"tok-123"})", "no usable \"expires_in\""},
      {200, R"({"access_token":"tok-123","expires_in":-5})", "no usable \"expires_in\""},
      {200, R"({"access_token":"tok-123","expires_in":"3600"})", "no usable \"expires_in\""},
  };
  for (const auto& c : cases) {
    FixedTokenService service(c.status, c.body);
    auto source = make_service_account_token_source(key_for(service.url()), "https://www.googleapis.com/auth/x");
    try {
      source->access_token();
      // Records the failure and goes on, so one accepted answer does not hide the results of later
      // rows.
      ADD_FAILURE() << "token accepted from " << c.body;
    } catch (const TokenError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.error), std::string::npos) << what;
      EXPECT_EQ(what.find("tok-123"), std::string::npos) << what;
    }
  }
}

TEST_F(TokenAnswers, RecognitionWithoutATokenIsAVisionError) {
  std::string dead;
  {
    // Stopped at the end of the block, which leaves an address where no token service listens.
    FixedTokenService gone(200, "{}");
    dead = gone.url();
  }
  VisionOptions options;
  // Never contacted in this test: the token is needed first, and fetching it fails.
  options.endpoint = "http://127.0.0.1:9";
  auto client = make_vision_client(key_for(dead), options);
  try {
    // The bytes need not be an image, because the call ends before they would be sent.
    client->detect_text({1, 2, 3});
    FAIL() << "no error";
  } catch (const VisionError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("not made: token request to " + dead), std::string::npos) << what;
  }
}

}  // namespace
}  // namespace serindo::cloud
