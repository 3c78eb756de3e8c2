#include "cloud/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "../support/loopback.h"
#include "support/pem_text.h"

namespace serindo::cloud {
namespace {

using testsupport::closed_loopback_port;

TEST(HttpClient, NoServerIsANetworkErrorNamingTheUrl) {
  const std::string url = "http://127.0.0.1:" + std::to_string(closed_loopback_port()) + "/v1/images:annotate";
  try {
    http_post(url, "application/json", "{}", {"Authorization: Bearer secret-token-1"});
    FAIL() << "no error";
  } catch (const HttpError& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("POST " + url + " failed"), std::string::npos) << what;
    EXPECT_EQ(what.find("secret-token-1"), std::string::npos) << what;
  }
}

TEST(HttpClient, ServerThatNeverAnswersHitsTheTotalTimeLimit) {
  // Accepts connections (the backlog does) but never reads or answers.
  testsupport::LoopbackSocket silent(/*listening=*/true);
  const std::string url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/token";
  HttpLimits limits;
  limits.total = std::chrono::milliseconds(300);
  try {
    http_post(url, "text/plain", "x", {}, limits);
    FAIL() << "no error";
  } catch (const HttpError& e) {
    EXPECT_NE(std::string(e.what()).find("no complete answer in time"), std::string::npos) << e.what();
  }
}

TEST(HttpClient, ReturnsEveryStatusWithBodyAndSendsHeaders) {
  httplib::Server server;
  std::string seen_auth, seen_type, seen_body;
  server.Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    seen_auth = req.get_header_value("Authorization");
    seen_type = req.get_header_value("Content-Type");
    seen_body = req.body;
    res.status = 503;
    res.set_content(R"({"error":{"code":503,"message":"Backend busy.","status":"UNAVAILABLE"}})", "application/json");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread t([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  HttpResponse r = http_post("http://127.0.0.1:" + std::to_string(port) + "/echo", "application/json", "{\"a\":1}",
                             {"Authorization: Bearer abc"});
  server.stop();
  t.join();
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(seen_auth, "Bearer abc");
  EXPECT_EQ(seen_type, "application/json");
  EXPECT_EQ(seen_body, "{\"a\":1}");
  EXPECT_EQ(describe_http_failure(r), "HTTP 503: UNAVAILABLE: Backend busy.");
}

TEST(HttpClient, OversizedAnswerIsRefused) {
  httplib::Server server;
  server.Post("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(100'000, 'x'), "text/plain");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread t([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  HttpLimits limits;
  limits.max_response_bytes = 10'000;
  EXPECT_THROW(http_post("http://127.0.0.1:" + std::to_string(port) + "/big", "text/plain", "", {}, limits), HttpError);
  server.stop();
  t.join();
}

TEST(HttpClient, ServiceErrorTextReadsGoogleAndOAuthBodies) {
  struct Case {
    std::string body, text;
  } cases[] = {
      {R"({"error":{"code":403,"message":"Quota exceeded.","status":"RESOURCE_EXHAUSTED"}})",
       "RESOURCE_EXHAUSTED: Quota exceeded."},
      {R"({"error":{"code":400,"message":"Bad request."}})", "Bad request."},
      {R"({"error":"invalid_grant","error_description":"Invalid JWT Signature."})",
       "invalid_grant: Invalid JWT Signature."},
      {R"({"error":"invalid_scope"})", "invalid_scope"},
      {"<html>\n<body>Bad Gateway</body></html>", "<html> <body>Bad Gateway</body></html>"},
      {"", ""},
      {std::string(300, 'a'), std::string(200, 'a') + "..."},
      // What a service echoes of a request never reaches a message: tokens,
      // assertions, keys; also past the length a message keeps.
      {R"({"error":{"message":"Bearer ya29.secret is not valid","status":"UNAUTHENTICATED"}})",
       "UNAUTHENTICATED: Bearer [token removed] is not valid"},
      {R"({"error":"invalid_grant","error_description":"assertion eyJhbGci.eyJpc3Mi.c2ln rejected"})",
       "invalid_grant: assertion [JWT removed] rejected"},
      {"echo: " + testsupport::private_key_begin() + "\nMIIE" + std::string(400, 'A'), "echo: [private key removed]"},
      {R"({"error":{"details":[")" + testsupport::fake_private_key("MIIE") + R"("]}})",
       R"({"error":{"details":["[private key removed]"]}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(service_error_text(c.body), c.text) << c.body;
}

}  // namespace
}  // namespace serindo::cloud
