/*
 * Checks how the client divides images among requests and puts the answers back in order. One
 * in-process server plays both token service and Vision service, and the test images are plain
 * text that it echoes, so a lost or swapped answer shows up in the result. The server's thread
 * notes the size of each request under a mutex; a test clears or copies those sizes between calls.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/base64.h"
#include "cloud/service_account.h"
#include "cloud/vision_client.h"
#include "support.h"

namespace serindo::cloud {
namespace {

// A Vision stand-in that answers every image with its own bytes as the text
// ("!" reads as a per-image error, "-" as no text) and records how many
// images each request carried; its /token hands out a token to anyone.
class EchoVision {
 public:
  EchoVision() {
    server_.Post("/token", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"access_token":"t","expires_in":3600,"token_type":"Bearer"})", "application/json");
    });
    server_.Post("/v1/images:annotate", [this](const httplib::Request& req, httplib::Response& res) {
      auto requests = nlohmann::json::parse(req.body)["requests"];
      {
        // Requests are handled on the server's own threads while the test reads the sizes from
        // another, so both sides take the lock.
        std::lock_guard lock(mutex_);
        sizes_.push_back(requests.size());
      }
      // Made an array explicitly, because a default json value is null and would be sent as that
      // if no entry were added.
      nlohmann::json responses = nlohmann::json::array();
      for (const auto& r : requests) {
        auto bytes = base64_decode(r["image"]["content"].get<std::string>()).value();
        const std::string text(bytes.begin(), bytes.end());
        if (text == "!")
          responses.push_back({{"error", {{"code", 3}, {"message", "Bad image data."}}}});
        else if (text == "-")
          responses.push_back(nlohmann::json::object());
        else
          responses.push_back({{"textAnnotations", {{{"description", text}}}}});
      }
      // Needs at least one entry, so use drop_last_ only with requests that carry an image.
      if (drop_last_) responses.erase(responses.size() - 1);
      res.set_content(nlohmann::json{{"responses", responses}}.dump(), "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Comes after binding, because the file must contain the port. The key that client() loads
    // therefore needs no change to its token address.
    testsupport::make_key_file(dir_.file("key.json"), endpoint() + "/token");
  }
  ~EchoVision() {
    server_.stop();
    thread_.join();
  }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::unique_ptr<VisionClient> client() {
    VisionOptions options;
    options.endpoint = endpoint();
    return make_vision_client(load_service_account_key(dir_.file("key.json")), options);
  }
  // Returns a copy made under the lock, so the caller can compare it while the server keeps
  // running.
  std::vector<std::size_t> sizes() {
    std::lock_guard lock(mutex_);
    return sizes_;
  }
  void clear_sizes() {
    std::lock_guard lock(mutex_);
    sizes_.clear();
  }
  // The handler reads this without the lock, so set it only while no request is under way.
  bool drop_last_ = false;  // answer one entry too few

 private:
  testsupport::TempDir dir_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::size_t> sizes_;
};

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(VisionBatch, UpToSixteenImagesARequestAnsweredInOrder) {
  struct Case {
    std::size_t images;
    // The expected number of images in each request: 40 images go out as 16, 16 and 8, and no
    // images means no request at all.
    std::vector<std::size_t> requests;
  } cases[] = {{1, {1}}, {9, {9}}, {16, {16}}, {17, {16, 1}}, {40, {16, 16, 8}}, {0, {}}};
  EchoVision server;
  auto client = server.client();
  for (const auto& c : cases) {
    server.clear_sizes();
    std::vector<std::vector<std::uint8_t>> pngs;
    std::vector<std::optional<std::string>> expected;
    for (std::size_t i = 0; i < c.images; ++i) {
      // Images 4, 9, 14 and so on have no text. These gaps make a shifted answer visible, and they
      // must come back as empty results, not be skipped.
      const std::string text = i % 5 == 4 ? "-" : "image " + std::to_string(i);
      pngs.push_back(bytes(text));
      expected.push_back(text == "-" ? std::nullopt : std::optional<std::string>(text));
    }
    EXPECT_EQ(client->detect_texts(pngs), expected) << c.images;
    EXPECT_EQ(server.sizes(), c.requests) << c.images;
  }
}

TEST(VisionBatch, ABatchFailsAsItsFirstFailingImageWould) {
  EchoVision server;
  auto client = server.client();
  // Both stay empty if nothing is thrown, and the search for the message below then fails, so a
  // missing error is still noticed.
  std::string single, batched;
  try {
    client->detect_text(bytes("!"));
  } catch (const VisionError& e) {
    single = e.what();
  }
  try {
    client->detect_texts({bytes("a"), bytes("!"), bytes("b")});
  } catch (const VisionError& e) {
    batched = e.what();
  }
  EXPECT_NE(single.find("could not read the image: code 3: Bad image data."), std::string::npos) << single;
  // The whole message must be equal, so a batch adds nothing about the image's position or the
  // batch's size.
  EXPECT_EQ(batched, single);

  // An empty image stops the batch before anything is sent.
  const auto before = server.sizes().size();
  // The first image is valid, yet it must not be sent either: the unchanged request count shows
  // that the images are checked before the first request.
  EXPECT_THROW(client->detect_texts({bytes("a"), {}}), VisionError);
  EXPECT_EQ(server.sizes().size(), before);

  // An answer short of an entry is malformed.
  server.drop_last_ = true;
  try {
    // Two images are sent and one entry comes back. The client must refuse this answer, not return
    // a shorter list.
    client->detect_texts({bytes("a"), bytes("b")});
    ADD_FAILURE() << "no error";
  } catch (const VisionError& e) {
    EXPECT_NE(std::string(e.what()).find("malformed answer: no \"responses\" entry"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace serindo::cloud
