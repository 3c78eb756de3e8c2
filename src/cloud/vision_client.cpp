/*
 * Sends images to a text detection service and hands back what it read, with one client kept for
 * the whole program. create_client loads the key, takes the endpoint from the environment and has
 * make_vision_client check it and join a token source to an HTTP client; client() then gives out
 * the result. Detections in the concrete client go through annotate, which gets a token, posts the
 * images as base64 and returns the raw body for the vision_answer readers.
 */
#include "cloud/vision_client.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>

#include "base/base64.h"
#include "base/scrub.h"
#include "cloud/endpoint.h"
#include "cloud/vision_answer.h"

namespace serindo::cloud {
namespace {

// Member order matters: url_ and http_ are initialised from options_, so options_ must stay
// declared ahead of both.
class CloudVisionClient final : public VisionClient {
 public:
  CloudVisionClient(std::shared_ptr<TokenSource> tokens, VisionOptions options)
      : tokens_(std::move(tokens)),
        options_(std::move(options)),
        url_(options_.endpoint + "/v1/images:annotate"),
        http_(options_.ca_file) {}

  std::optional<std::string> detect_text(const std::vector<std::uint8_t>& png) override {
    return read_vision_answer(where(), annotate(&png, 1), 1).front();
  }

  WordAnswer detect_text_words(const std::vector<std::uint8_t>& png) override {
    return read_vision_words(where(), annotate(&png, 1));
  }

  std::vector<std::optional<std::string>> detect_texts(const std::vector<std::vector<std::uint8_t>>& pngs) override {
    std::vector<std::optional<std::string>> texts;
    texts.reserve(pngs.size());
    // Splits the list into requests of at most kMaxImagesPerRequest and appends in order, so
    // texts[i] belongs to pngs[i]. Were the limit 16, 40 images would go as 16, 16 and 8. A part
    // that throws drops the texts already gathered, and an empty list makes no request.
    for (std::size_t at = 0; at < pngs.size(); at += kMaxImagesPerRequest) {
      const std::size_t count = std::min(kMaxImagesPerRequest, pngs.size() - at);
      auto part = read_vision_answer(where(), annotate(pngs.data() + at, count), count);
      for (auto& text : part) texts.push_back(std::move(text));
    }
    return texts;
  }

 private:
  std::string where() const { return "text detection request to " + url_; }

  // One request for count images (1 to kMaxImagesPerRequest): the answer's body.
  std::string annotate(const std::vector<std::uint8_t>* pngs, std::size_t count) {
    const std::string where = this->where();
    // Checked ahead of the token, so an empty image costs no network exchange.
    for (std::size_t i = 0; i < count; ++i)
      if (pngs[i].empty()) throw VisionError(where + " not made: the image is empty");

    std::string token;
    try {
      token = tokens_->access_token();
    } catch (const TokenError& e) {
      throw VisionError(where + " not made: " + e.what());
    }
    nlohmann::json requests = nlohmann::json::array();
    // Answers are matched to images by position alone, so the entries must follow the order of
    // pngs.
    for (std::size_t i = 0; i < count; ++i)
      requests.push_back({{"image", {{"content", base64_encode(pngs[i].data(), pngs[i].size())}}},
                          {"features", nlohmann::json::array({{{"type", "TEXT_DETECTION"}}})}});
    const nlohmann::json request = {{"requests", std::move(requests)}};
    HttpResponse response;
    try {
      response = http_.post(url_, "application/json; charset=utf-8", request.dump(),
                            {"Authorization: Bearer " + token, "Accept: application/json"}, options_.limits);
    } catch (const HttpError& e) {
      throw VisionError(where + " failed: " + e.what());
    }
    if (response.status < 200 || response.status > 299)
      throw VisionError(where + " failed: " + describe_http_failure(response));
    return std::move(response.body);
  }

  const std::shared_ptr<TokenSource> tokens_;
  const VisionOptions options_;
  const std::string url_;
  HttpClient http_;  // thread-safe: guards itself; concurrent requests run side by side
};

}  // namespace

// Fallback for clients without batching: one detect_text call per image, in order, ended by the
// first that throws.
std::vector<std::optional<std::string>> VisionClient::detect_texts(const std::vector<std::vector<std::uint8_t>>& pngs) {
  std::vector<std::optional<std::string>> texts;
  texts.reserve(pngs.size());
  for (const auto& png : pngs) texts.push_back(detect_text(png));
  return texts;
}

WordAnswer VisionClient::detect_text_words(const std::vector<std::uint8_t>&) {
  throw VisionError("this recognition client gives no word positions");
}

namespace {

// Set once by create_client on the main thread before other threads exist;
// read-only afterwards, so it needs no lock.
std::unique_ptr<VisionClient> g_client;

}  // namespace

std::string vision_endpoint_from_environment() {
  const char* value = std::getenv(kVisionEmulatorHostVariable);
  if (!value || !*value) return kVisionEndpoint;
  // Group 1 is the host, with its brackets kept, and group 2 the port. The limit of five digits
  // keeps std::stoi within int; a port of 70000 passes the pattern and is refused by the range
  // test.
  static const std::regex host_port(R"(^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+):([0-9]{1,5})$)");
  std::cmatch m;
  if (!std::regex_match(value, m, host_port) || std::stoi(m[2].str()) < 1 || std::stoi(m[2].str()) > 65535)
    throw VisionError(std::string(kVisionEmulatorHostVariable) + " must be host:port, such as 127.0.0.1:8085");
  // The emulator is reached over plain HTTP, which never leaves this machine.
  if (!is_loopback_host(m[1].str()))
    throw VisionError(std::string(kVisionEmulatorHostVariable) +
                      " must name this machine (localhost, 127.0.0.1 or [::1]) with a port");
  return std::string("http://") + value;
}

std::unique_ptr<VisionClient> make_vision_client(const ServiceAccountKey& key, VisionOptions options) {
  const std::string& endpoint = options.endpoint;
  const EndpointCheck check = check_endpoint(endpoint);
  if (!check.transport)
    throw VisionError("the text detection endpoint \"" + address_for_messages(endpoint) + "\" is " + check.problem);
  // Refuses the mix of a plain HTTP endpoint with an HTTPS token service. A token_uri that is
  // itself loopback HTTP, as with a local test server, may be paired with such an endpoint.
  if (check.transport == Transport::loopback_http && check_endpoint(key.token_uri).transport == Transport::https)
    throw VisionError(scrub_secrets("the text detection endpoint " + address_for_messages(endpoint) +
                                    " is plain HTTP, but the credentials file \"" + key.source_path +
                                    "\" gets its tokens from the HTTPS service " + address_for_messages(key.token_uri) +
                                    "; such a token is never sent unencrypted"));
  while (!options.endpoint.empty() && options.endpoint.back() == '/') options.endpoint.pop_back();
  // The token exchange uses the same certificate file unless it was given its own. This must
  // precede the next line, which copies options.token into the token source before options is
  // moved away.
  if (options.token.ca_file.empty()) options.token.ca_file = options.ca_file;
  auto tokens = make_service_account_token_source(key, kVisionScope, options.token);
  return std::make_unique<CloudVisionClient>(std::move(tokens), std::move(options));
}

void create_client(const std::string& key_path) {
  ServiceAccountKey key = load_service_account_key(key_path);
  VisionOptions options;
  options.endpoint = vision_endpoint_from_environment();
  // Assigned last, so a throw while loading the key or checking the endpoint leaves g_client
  // unchanged.
  g_client = make_vision_client(key, std::move(options));
}

// Takes ownership and destroys the client held before, which ends the references that earlier
// calls to client() gave out. After a null, client() throws.
void install_client(std::unique_ptr<VisionClient> made) { g_client = std::move(made); }

VisionClient& client() {
  if (!g_client) throw std::logic_error("the recognition client has not been created");
  return *g_client;
}

}  // namespace serindo::cloud
