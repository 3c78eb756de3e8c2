#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "cloud/http_client.h"
#include "cloud/jwt.h"
#include "cloud/service_account.h"
#include "cloud/token_source.h"
#include "support.h"

namespace serindo::cloud {
namespace {

// The emulator as any client sees it: what it answers to odd requests.
class EmulatorRequests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    testsupport::make_key_file(dir_->file("key.json"));
    emulator_ = new testsupport::EmulatorProcess(dir_->file("key.json"));
    key_ = new ServiceAccountKey(load_service_account_key(dir_->file("key.json")));
    key_->token_uri = emulator_->token_url();
    HttpResponse r = token_request(
        "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=" +
        make_jwt_assertion(*key_, "https://www.googleapis.com/auth/cloud-platform", std::chrono::system_clock::now()));
    ASSERT_EQ(r.status, 200) << r.body;
    token_ = new std::string(nlohmann::json::parse(r.body)["access_token"].get<std::string>());
  }
  static void TearDownTestSuite() {
    delete token_;
    delete key_;
    delete emulator_;
    delete dir_;
  }

  static HttpResponse token_request(const std::string& form) {
    return http_post(emulator_->token_url(), "application/x-www-form-urlencoded", form);
  }
  static HttpResponse annotate(const std::string& body, const std::string& token) {
    std::vector<std::string> headers;
    if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
    return http_post(emulator_->base_url() + "/v1/images:annotate", "application/json", body, headers);
  }
  // A dark capture with nothing on it, base64.
  static std::string blank_png() {
    const std::string file = dir_->file("blank.png");
    if (testsupport::run_program({"convert", "-size", "40x20", "xc:#202020", "png:" + file}) != 0) return "";
    const auto bytes = testsupport::read_file(file);
    return base64_encode(bytes.data(), bytes.size());
  }
  static std::string text_request(const std::string& content) {
    return R"({"requests":[{"image":{"content":")" + content + R"("},"features":[{"type":"TEXT_DETECTION"}]}]})";
  }

  static testsupport::TempDir* dir_;
  static testsupport::EmulatorProcess* emulator_;
  static ServiceAccountKey* key_;
  static std::string* token_;
};
testsupport::TempDir* EmulatorRequests::dir_ = nullptr;
testsupport::EmulatorProcess* EmulatorRequests::emulator_ = nullptr;
ServiceAccountKey* EmulatorRequests::key_ = nullptr;
std::string* EmulatorRequests::token_ = nullptr;

TEST_F(EmulatorRequests, BadGrantsGetOAuthErrors) {
  const std::string jwt_grant = "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer";
  struct Case {
    std::string form, error;
  } cases[] = {
      {"", "invalid_request"},
      {"grant_type=client_credentials&assertion=x", "unsupported_grant_type"},
      {jwt_grant, "invalid_request"},
      {jwt_grant + "&assertion=not.a.jwt", "invalid_grant"},
      {jwt_grant + "&assertion=%ZZ", "invalid_request"},
      {jwt_grant + "&assertion=" +
           make_jwt_assertion(*key_, "https://www.googleapis.com/auth/drive", std::chrono::system_clock::now()),
       "invalid_scope"},
  };
  for (const auto& c : cases) {
    HttpResponse r = token_request(c.form);
    EXPECT_EQ(r.status, 400) << c.form;
    auto body = nlohmann::json::parse(r.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << r.body;
    EXPECT_EQ(body.value("error", ""), c.error) << c.form;
    EXPECT_TRUE(body.contains("error_description")) << r.body;
  }
}

TEST_F(EmulatorRequests, AnnotateWantsTheBearerToken) {
  const std::string body = text_request(base64_encode("x"));
  for (const std::string token : {"", "ya29.made-up"}) {
    HttpResponse r = annotate(body, token);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(nlohmann::json::parse(r.body)["error"]["status"], "UNAUTHENTICATED");
  }
}

TEST_F(EmulatorRequests, MalformedRequestsGet400WithAVisionErrorBody) {
  const std::string png = blank_png();
  const char* bodies[] = {
      "",
      "{",
      "[]",
      R"({"requests":[]})",
      R"({"requests":{}})",
      R"({"requests":[1]})",
      R"({"requests":[{"image":"x","features":[{"type":"TEXT_DETECTION"}]}]})",
      R"({"requests":[{"image":{"content":"%%%"},"features":[{"type":"TEXT_DETECTION"}]}]})",
      R"({"requests":[{"image":{"content":7},"features":[{"type":"TEXT_DETECTION"}]}]})",
      R"({"requests":[{"image":{"content":""},"features":{"type":"TEXT_DETECTION"}}]})",
      R"({"requests":[{"image":{"content":""},"features":[{"kind":"TEXT_DETECTION"}]}]})",
  };
  for (const char* body : bodies) {
    HttpResponse r = annotate(body, *token_);
    EXPECT_EQ(r.status, 400) << body;
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.body;
    EXPECT_EQ(j["error"]["code"], 400) << r.body;
    EXPECT_EQ(j["error"]["status"], "INVALID_ARGUMENT") << r.body;
  }
  // Seventeen images are one too many.
  nlohmann::json many = {{"requests", nlohmann::json::array()}};
  for (int i = 0; i < 17; ++i)
    many["requests"].push_back({{"image", {{"content", png}}}, {"features", {{{"type", "TEXT_DETECTION"}}}}});
  EXPECT_EQ(annotate(many.dump(), *token_).status, 400);
}

TEST_F(EmulatorRequests, EachImageGetsItsOwnAnswer) {
  const std::string png = blank_png();
  nlohmann::json request = {
      {"requests",
       {{{"image", {{"content", png}}}, {"features", {{{"type", "TEXT_DETECTION"}}}}},
        {{"image", {{"content", base64_encode("GIF89a")}}}, {"features", {{{"type", "TEXT_DETECTION"}}}}},
        {{"image", {{"source", {{"imageUri", "https://example.com/a.png"}}}}},
         {"features", {{{"type", "TEXT_DETECTION"}}}}},
        {{"image", {{"content", png}}}, {"features", {{{"type", "LABEL_DETECTION"}}}}},
        {{"image", {{"content", png}}}}}}};
  HttpResponse r = annotate(request.dump(), *token_);
  ASSERT_EQ(r.status, 200) << r.body;
  auto responses = nlohmann::json::parse(r.body)["responses"];
  ASSERT_EQ(responses.size(), 5u);
  EXPECT_EQ(responses[0], nlohmann::json::object());  // nothing to read
  EXPECT_EQ(responses[1]["error"]["message"], "Bad image data.");
  for (int i = 2; i < 5; ++i) EXPECT_EQ(responses[i]["error"]["code"], 3) << responses[i];
}

TEST_F(EmulatorRequests, ABatchIsReadImageByImageInItsOrder) {
  // Read side by side, answered in the order sent, each as if sent alone.
  const std::vector<std::string> lines = {"1시간 30분 남음", "출현중",    "20분 30초",
                                          "축복받은 티르",   "1일 4시간", "남음"};
  nlohmann::json batch = {{"requests", nlohmann::json::array()}};
  std::vector<nlohmann::json> alone;
  for (const auto& line : lines) {
    const auto png = testsupport::render_text_png(line, testsupport::kNanumGothic, 16, true);
    const std::string content = base64_encode(png.data(), png.size());
    batch["requests"].push_back({{"image", {{"content", content}}}, {"features", {{{"type", "TEXT_DETECTION"}}}}});
    HttpResponse r = annotate(text_request(content), *token_);
    ASSERT_EQ(r.status, 200) << r.body;
    alone.push_back(nlohmann::json::parse(r.body)["responses"][0]);
  }
  batch["requests"].push_back(
      {{"image", {{"content", base64_encode("GIF89a")}}}, {"features", {{{"type", "TEXT_DETECTION"}}}}});
  HttpResponse r = annotate(batch.dump(), *token_);
  ASSERT_EQ(r.status, 200) << r.body;
  auto responses = nlohmann::json::parse(r.body)["responses"];
  ASSERT_EQ(responses.size(), lines.size() + 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(responses[i], alone[i]) << lines[i];
    EXPECT_EQ(responses[i]["textAnnotations"][0]["description"], lines[i]);
  }
  EXPECT_EQ(responses[lines.size()]["error"]["message"], "Bad image data.");
}

TEST_F(EmulatorRequests, OddPicturesAreAnsweredAndNeverEndTheServer) {
  const std::vector<std::string> odd[] = {
      {"-size", "1x1", "xc:white"},
      {"-size", "300x40", "xc:#202020", "-depth", "16"},
      {"-size", "120x30", "xc:none", "-fill", "black", "-draw", "rectangle 10,10 100,20", "-type", "GrayscaleAlpha"},
      {"-size", "120x30", "xc:rgba(255,255,255,0.5)", "-fill", "red", "-draw", "rectangle 10,10 100,20"},
      {"-size", "2000x3", "xc:black", "-fill", "white", "-draw", "point 5,1"},
      {"-size", "60x30", "gradient:white-black"},
  };
  for (const auto& args : odd) {
    std::vector<std::string> argv = {"convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("png:" + dir_->file("odd.png"));
    ASSERT_EQ(testsupport::run_program(argv), 0);
    const auto bytes = testsupport::read_file(dir_->file("odd.png"));
    HttpResponse r = annotate(text_request(base64_encode(bytes.data(), bytes.size())), *token_);
    EXPECT_EQ(r.status, 200) << args[1] << " " << r.body;
    EXPECT_TRUE(nlohmann::json::parse(r.body, nullptr, false).contains("responses")) << r.body;
  }
}

TEST_F(EmulatorRequests, UnknownPathsAnswer404InVisionShape) {
  HttpResponse r = annotate("{}", *token_);
  EXPECT_EQ(r.status, 400);
  r = http_post(emulator_->base_url() + "/v1/files:annotate", "application/json", "{}");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(nlohmann::json::parse(r.body)["error"]["status"], "NOT_FOUND");
}

TEST(EmulatorAccounts, HonoursEveryKeyGivenAndWantsAVisionScopeForAnnotate) {
  testsupport::TempDir dir;
  testsupport::make_key_file(dir.file("vision.json"));
  testsupport::make_key_file(dir.file("firebase.json"));
  testsupport::EmulatorProcess emulator(dir.file("vision.json"), {"--key", dir.file("firebase.json")});
  auto token_for = [&](const std::string& file, const std::string& scope) {
    ServiceAccountKey key = load_service_account_key(dir.file(file));
    key.token_uri = emulator.token_url();
    return make_service_account_token_source(key, scope)->access_token();
  };
  auto annotate_status = [&](const std::string& token) {
    return http_post(emulator.base_url() + "/v1/images:annotate", "application/json", R"({"requests":[{}]})",
                     {"Authorization: Bearer " + token})
        .status;
  };
  EXPECT_EQ(annotate_status(token_for("vision.json", "https://www.googleapis.com/auth/cloud-vision")), 200);
  EXPECT_EQ(annotate_status(token_for("firebase.json", "https://www.googleapis.com/auth/cloud-platform")), 200);
  EXPECT_EQ(annotate_status(token_for("firebase.json", "https://www.googleapis.com/auth/datastore")), 403);
}

}  // namespace
}  // namespace serindo::cloud
