/*
 * Sends pictures of text through the Vision client over loopback HTTP and checks the text, or the
 * error message, that comes back. The suite shares one key file, one emulator process and one
 * client, which the recognition tests use directly. Tests about refusals and failures load the
 * same key file, redirect the key's token_uri or the client's endpoint, and build a client of
 * their own. Hand-written answers come from a small server run on a thread of the test process,
 * while the tokens for those requests still come from the shared emulator.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "cloud/service_account.h"
#include "cloud/vision_client.h"
#include "support.h"

namespace serindo::cloud {
namespace {

// One emulator for the suite: starting Tesseract is the slow part.
class TextDetection : public ::testing::Test {
 protected:
  // The emulator and the client work from the same key file, so the emulator can check what the
  // client signs. The token address is replaced only in the loaded key, after the emulator is up,
  // because its port is not known earlier; the file keeps its default address.
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    testsupport::make_key_file(dir_->file("key.json"));
    emulator_ = new testsupport::EmulatorProcess(dir_->file("key.json"));
    ServiceAccountKey key = load_service_account_key(dir_->file("key.json"));
    key.token_uri = emulator_->token_url();
    VisionOptions options;
    options.endpoint = emulator_->base_url();
    // The raw static pointer takes over ownership here, and TearDownTestSuite deletes it.
    client_ = make_vision_client(key, options).release();
  }
  // Deletes in reverse order of creation: the client goes before the service it talks to, and the
  // folder with the key file goes last.
  static void TearDownTestSuite() {
    delete client_;
    delete emulator_;
    delete dir_;
  }

  // Static because GoogleTest builds a new fixture object for each test, while these must last for
  // the whole suite.
  static testsupport::TempDir* dir_;
  static testsupport::EmulatorProcess* emulator_;
  static VisionClient* client_;
};
testsupport::TempDir* TextDetection::dir_ = nullptr;
testsupport::EmulatorProcess* TextDetection::emulator_ = nullptr;
VisionClient* TextDetection::client_ = nullptr;

TEST_F(TextDetection, RenderedGameLinesComeBackExactly) {
  const char* lines[] = {"1시간 30분 남음", "20분 30초 남음", "출현중", "축복받은 티르", "남음", "1일 4시간 남음"};
  // Two fonts, two backgrounds and six lines make 24 pictures, each at size 16 in the default 194
  // x 29 capture.
  for (const char* font : {testsupport::kNanumGothic, testsupport::kNanumBarunGothic})
    for (bool dark : {true, false})
      for (const char* line : lines) {
        auto text = client_->detect_text(testsupport::render_text_png(line, font, 16, dark));
        // An empty result means no text was found. The assertion ends the test here, because the
        // next line dereferences the result.
        ASSERT_TRUE(text) << line;
        EXPECT_EQ(*text, line) << font << (dark ? " dark" : " light");
      }
}

TEST_F(TextDetection, GameSimulatorCapturesReadExactly) {
  // As the game simulator draws them: times in 18 px on the light time zone,
  // starting 5 px right of the capture's left edge (the clock icon's right
  // edge); the blessed check zone's 15 px name on the card, red when blessed.
  const std::string zone = "rgb(246,242,232)", card = "rgb(217,210,195)";
  // The values follow the field order of TextPicture: text, font, size, width, height, left,
  // background, colour. The first row is size 18 in a 197 x 29 capture, starting 5 px from the
  // left edge.
  const testsupport::TextPicture pictures[] = {
      {"1시간 30분 남음", testsupport::kNanumGothic, 18, 197, 29, 5, zone, "rgb(20,20,20)"},
      {"20분 30초 남음", testsupport::kNanumGothic, 18, 197, 29, 5, zone, "rgb(20,20,20)"},
      {"3일 23시간 남음", testsupport::kNanumGothic, 18, 221, 30, 5, zone, "rgb(20,20,20)"},
      {"출현중", testsupport::kNanumGothic, 18, 221, 30, 5, zone, "rgb(20,20,20)"},
      {"축복받은 티르", testsupport::kNanumGothic, 15, 105, 26, 0, card, "rgb(150,30,20)"},
      {"축복받은 오딘", testsupport::kNanumGothic, 15, 105, 26, 0, card, "rgb(150,30,20)"},
      {"토르", testsupport::kNanumGothic, 15, 105, 26, 0, card, "rgb(30,30,30)"},
  };
  for (const auto& p : pictures) {
    auto text = client_->detect_text(testsupport::render_text_png(p));
    ASSERT_TRUE(text) << p.text;
    EXPECT_EQ(*text, p.text);
  }
}

TEST_F(TextDetection, LinesAreSeparatedByLineFeeds) {
  // The height is raised from the default 29 to 60 to make room for two lines. The expected text
  // has one line feed between the lines and none at the end.
  auto text = client_->detect_text(
      testsupport::render_text_png("1시간 30분\n남음", testsupport::kNanumGothic, 16, true, 194, 60));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "1시간 30분\n남음");
}

TEST_F(TextDetection, ImageWithoutTextGivesNoText) {
  // The result must be an empty optional; a present but empty string would fail the comparison.
  EXPECT_EQ(client_->detect_text(testsupport::render_text_png(" ", testsupport::kNanumGothic, 16, true)), std::nullopt);
}

TEST_F(TextDetection, BytesThatAreNoImageAreAServiceError) {
  try {
    client_->detect_text({'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    // Reached only if nothing was thrown. FAIL records the failure and returns from the test, so
    // the handler below is not a second way to pass.
    FAIL() << "no error";
  } catch (const VisionError& e) {
    EXPECT_NE(std::string(e.what()).find("could not read the image: code 3: Bad image data."), std::string::npos)
        << e.what();
  }
}

TEST_F(TextDetection, TokenFromAnotherServiceIsRefusedWith401) {
  // A second emulator with the same key: its tokens mean nothing to the first.
  testsupport::EmulatorProcess other(dir_->file("key.json"));
  // The account and private key are right for both emulators, so the second one grants a token.
  // The refusal must then come from the first one's image endpoint, which did not issue it.
  ServiceAccountKey key = load_service_account_key(dir_->file("key.json"));
  key.token_uri = other.token_url();
  VisionOptions options;
  options.endpoint = emulator_->base_url();
  auto client = make_vision_client(key, options);
  try {
    client->detect_text(testsupport::render_text_png("남음", testsupport::kNanumGothic, 16, true));
    FAIL() << "no error";
  } catch (const VisionError& e) {
    EXPECT_NE(std::string(e.what()).find("HTTP 401: UNAUTHENTICATED"), std::string::npos) << e.what();
  }
}

// A stand-in Vision service answering a fixed body; tokens from the emulator.
class FixedAnswer {
 public:
  FixedAnswer(int status, std::string body) {
    // Status and body are captured by value, because the handler runs after the constructor's
    // parameters are gone.
    server_.Post("/v1/images:annotate", [=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "application/json");
    });
    // Binding happens before the thread starts, so port_ has its final value before endpoint() can
    // be called.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Listening blocks until stop(), so it needs a thread of its own. The wait that follows keeps
    // the constructor from returning early: both a client's request and the destructor's stop()
    // then meet a running server.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes the listening call return, which lets join() finish. Destroying a thread that is
  // still joinable would end the whole test program.
  ~FixedAnswer() {
    server_.stop();
    thread_.join();
  }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(TextDetection, AnswersAreReadOrRefusedWithUsefulMessages) {
  // Some rows sit close to a limit. The cut-off JSON has 23 characters, so its parse error is at
  // column 24. Sixty lists inside the object, list and object around them make 63 levels, within
  // the limit of 64, so that answer is read and its error is quoted. The message of a million
  // characters is cut to 500 and "...".
  struct Case {
    int status;
    std::string body;
    // An empty value together with an empty error means an answer without text, which is no
    // failure. The third row shows that the first annotation is used and its trailing line feed
    // kept.
    std::optional<std::string> text;  // expected text, when no error
    std::string error;                // part of the message, when an error
  } cases[] = {
      {200, R"({"responses":[{}]})", std::nullopt, ""},
      {200, R"({"responses":[{"textAnnotations":[]}]})", std::nullopt, ""},
      {200, R"({"responses":[{"textAnnotations":[{"description":"출현중\n"},{"description":"출현중"}]}]})", "출현중\n",
       ""},
      {500,
       R"({"error":{"code":500,"message":"Internal error encountered.","status":"INTERNAL"}})",
       {},
       "HTTP 500: INTERNAL: Internal error encountered."},
      {429,
       R"({"error":{"code":429,"message":"Quota exceeded.","status":"RESOURCE_EXHAUSTED"}})",
       {},
       "HTTP 429: RESOURCE_EXHAUSTED: Quota exceeded."},
      {502, "Bad Gateway", {}, "HTTP 502: Bad Gateway"},
      {200, "{\"responses\":[{\"textAnn", {}, "the answer: is not valid JSON (parse error at line 1, column 24"},
      // A broken or hostile server's answer that nests 100,000 levels (200 KB).
      {200,
       R"({"responses":[{"error":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}]}",
       {},
       "the answer: nests lists and mappings deeper than 64 levels"},
      {200,
       R"({"responses":[{"error":)" + std::string(60, '[') + std::string(60, ']') + "}]}",
       {},
       "could not read the image: [[[[["},
      {200,
       R"({"responses":[{"error":")" + std::string(1'000'000, 'x') + "\"}]}",
       {},
       "could not read the image: " + std::string(500, 'x') + "..."},
      {200, R"([])", {}, "malformed answer: not a JSON object"},
      {200, R"({})", {}, "malformed answer: no \"responses\""},
      {200, R"({"responses":[{"textAnnotations":[{"locale":"ko"}]}]})", {}, "has no \"description\""},
      {200, R"({"responses":[{"textAnnotations":{"description":"x"}}]})", {}, "is not a list"},
      {200,
       R"({"responses":[{"error":{"code":7,"message":"Cloud Vision API has not been used."}}]})",
       {},
       "could not read the image: code 7: Cloud Vision API has not been used."},
  };
  ServiceAccountKey key = load_service_account_key(dir_->file("key.json"));
  key.token_uri = emulator_->token_url();
  // Rendered once for the whole table, since the fixed server never looks at the picture.
  const auto png = testsupport::render_text_png("남음", testsupport::kNanumGothic, 16, true);
  for (const auto& c : cases) {
    // Each row gets its own server and port, and both client and server are gone before the next
    // row starts.
    FixedAnswer server(c.status, c.body);
    VisionOptions options;
    options.endpoint = server.endpoint();
    auto client = make_vision_client(key, options);
    if (c.error.empty()) {
      EXPECT_EQ(client->detect_text(png), c.text) << c.body;
      continue;
    }
    try {
      client->detect_text(png);
      // Unlike FAIL, this does not return, so the remaining rows still run.
      ADD_FAILURE() << "no error for " << c.body;
    } catch (const VisionError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      // Whatever went wrong, the message must also name the endpoint that was asked.
      EXPECT_NE(std::string(e.what()).find("text detection request to " + server.endpoint()), std::string::npos);
    }
  }
}

TEST_F(TextDetection, ServiceDownIsAnError) {
  ServiceAccountKey key = load_service_account_key(dir_->file("key.json"));
  key.token_uri = emulator_->token_url();
  std::string endpoint;
  {
    // Starting and stopping a server yields an address where nothing listens any more. The token
    // service stays up, so the failure belongs to the image request alone.
    FixedAnswer gone(200, "{}");
    endpoint = gone.endpoint();
  }
  VisionOptions options;
  options.endpoint = endpoint;
  auto client = make_vision_client(key, options);
  try {
    client->detect_text(testsupport::render_text_png("남음", testsupport::kNanumGothic, 16, true));
    FAIL() << "no error";
  } catch (const VisionError& e) {
    EXPECT_NE(std::string(e.what()).find("failed: POST " + endpoint + "/v1/images:annotate failed"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace serindo::cloud
