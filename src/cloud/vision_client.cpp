#include "cloud/vision_client.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>

#include "cloud/base64.h"
#include "cloud/endpoint.h"
#include "shared/bounded_json.h"

namespace serindo::cloud {
namespace {

class CloudVisionClient final : public VisionClient {
 public:
  CloudVisionClient(std::shared_ptr<TokenSource> tokens, VisionOptions options)
      : tokens_(std::move(tokens)), options_(std::move(options)), url_(options_.endpoint + "/v1/images:annotate") {}

  std::optional<std::string> detect_text(const std::vector<std::uint8_t>& png) override {
    const std::string where = "text detection request to " + url_;
    if (png.empty()) throw VisionError(where + " not made: the image is empty");

    std::string token;
    try {
      token = tokens_->access_token();
    } catch (const TokenError& e) {
      throw VisionError(where + " not made: " + e.what());
    }
    nlohmann::json request = {
        {"requests", nlohmann::json::array({{{"image", {{"content", base64_encode(png.data(), png.size())}}},
                                             {"features", nlohmann::json::array({{{"type", "TEXT_DETECTION"}}})}}})}};
    HttpResponse response;
    try {
      response = http_post(url_, "application/json; charset=utf-8", request.dump(),
                           {"Authorization: Bearer " + token, "Accept: application/json"}, options_.limits);
    } catch (const HttpError& e) {
      throw VisionError(where + " failed: " + e.what());
    }
    if (response.status < 200 || response.status > 299)
      throw VisionError(where + " failed: " + describe_http_failure(response));
    return parse(where, response.body);
  }

 private:
  static std::optional<std::string> parse(const std::string& where, const std::string& body) {
    auto malformed = [&](const std::string& what) { return VisionError(where + ": malformed answer: " + what); };
    nlohmann::json j;
    try {
      j = parse_bounded_json<nlohmann::json>(body, "the answer");
    } catch (const JsonReadError& e) {
      throw VisionError(where + ": " + e.what());
    }
    if (!j.is_object()) throw malformed("not a JSON object");
    auto responses = j.find("responses");
    if (responses == j.end() || !responses->is_array() || responses->empty() || !(*responses)[0].is_object())
      throw malformed("no \"responses\" entry for the image");
    const auto& image = (*responses)[0];
    if (auto err = image.find("error"); err != image.end()) {
      std::string text = service_error_text(*err);
      if (err->is_object())
        if (auto code = err->find("code"); code != err->end() && code->is_number_integer())
          text = "code " + std::to_string(code->get<long long>()) + ": " + text;
      throw VisionError(where + ": the service could not read the image: " + text);
    }
    auto annotations = image.find("textAnnotations");
    if (annotations == image.end()) return std::nullopt;
    if (!annotations->is_array()) throw malformed("\"textAnnotations\" is not a list");
    if (annotations->empty()) return std::nullopt;
    const auto& first = (*annotations)[0];
    auto description = first.is_object() ? first.find("description") : first.end();
    if (!first.is_object() || description == first.end() || !description->is_string())
      throw malformed("the first text annotation has no \"description\" text");
    return description->get<std::string>();
  }

  const std::shared_ptr<TokenSource> tokens_;
  const VisionOptions options_;
  const std::string url_;
};

// Set once by create_client on the main thread before other threads exist;
// read-only afterwards, so it needs no lock.
std::unique_ptr<VisionClient> g_client;

}  // namespace

std::string vision_endpoint_from_environment() {
  const char* value = std::getenv(kVisionEmulatorHostVariable);
  if (!value || !*value) return kVisionEndpoint;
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
  if (!check.transport) throw VisionError("the text detection endpoint \"" + endpoint + "\" is " + check.problem);
  if (check.transport == Transport::loopback_http && check_endpoint(key.token_uri).transport == Transport::https)
    throw VisionError("the text detection endpoint " + endpoint + " is plain HTTP, but the credentials file \"" +
                      key.source_path + "\" gets its tokens from the HTTPS service " + key.token_uri +
                      "; such a token is never sent unencrypted");
  while (!options.endpoint.empty() && options.endpoint.back() == '/') options.endpoint.pop_back();
  auto tokens = make_service_account_token_source(key, kVisionScope, options.token);
  return std::make_unique<CloudVisionClient>(std::move(tokens), std::move(options));
}

void create_client(const std::string& key_path) {
  ServiceAccountKey key = load_service_account_key(key_path);
  VisionOptions options;
  options.endpoint = vision_endpoint_from_environment();
  g_client = make_vision_client(key, std::move(options));
}

VisionClient& client() {
  if (!g_client) throw std::logic_error("the recognition client has not been created");
  return *g_client;
}

}  // namespace serindo::cloud
