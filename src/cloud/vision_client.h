#pragma once

// Google Cloud Vision text detection.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/http_client.h"
#include "cloud/service_account.h"
#include "cloud/token_source.h"

namespace serindo::cloud {

// A failed recognition request (network, authentication, quota, service error).
class VisionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One word of a text detection answer (a textAnnotations entry after the
// first) and the box around its boundingPoly's vertices, in the image's pixels.
struct TextWord {
  std::string text;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// An image's text detection answer with its words.
struct WordAnswer {
  std::optional<std::string> text;  // the first annotation's description, as detect_text gives it
  std::vector<TextWord> words;
};

class VisionClient {
 public:
  // The most images the service takes in one request.
  static constexpr std::size_t kMaxImagesPerRequest = 16;

  virtual ~VisionClient() = default;
  // One images:annotate request with the PNG bytes and the single feature
  // TEXT_DETECTION. The first textAnnotations entry's description, or no text
  // when the response has none. Throws VisionError.
  virtual std::optional<std::string> detect_text(const std::vector<std::uint8_t>& png) = 0;
  // The texts of several images, in their order, each as detect_text answers
  // it: one images:annotate request carrying up to kMaxImagesPerRequest images
  // (more are split into several requests, made one after another). Throws
  // VisionError as detect_text does, for the first image or request that
  // fails; then no result is returned. This default asks image by image.
  // Threads: any thread; the scan's recognition keeps two calls in flight.
  virtual std::vector<std::optional<std::string>> detect_texts(const std::vector<std::vector<std::uint8_t>>& pngs);
  // One images:annotate request for one image, as detect_text, with the
  // words and their positions. Throws VisionError (this default: always, for
  // a client that has no words to give).
  virtual WordAnswer detect_text_words(const std::vector<std::uint8_t>& png);
};

inline constexpr const char* kVisionEndpoint = "https://vision.googleapis.com";
inline constexpr const char* kVisionScope = "https://www.googleapis.com/auth/cloud-vision";
// Names a local Vision-compatible server as host:port, the host being this
// machine; requests then go to http://host:port. The token exchange still
// goes to the key's token_uri.
inline constexpr const char* kVisionEmulatorHostVariable = "VISION_EMULATOR_HOST";

// kVisionEndpoint, or http://host:port from VISION_EMULATOR_HOST. Throws
// VisionError when the variable is set but not a loopback host:port.
std::string vision_endpoint_from_environment();

struct VisionOptions {
  std::string endpoint = kVisionEndpoint;  // scheme, host and port, no path
  HttpLimits limits;
  TokenSourceOptions token;
  // A PEM file of the certificates to trust instead of the system's, for the
  // requests and the token grant (tests with a local TLS server); empty = the system's.
  std::string ca_file;
};

// A client that authenticates as the key's service account and keeps one
// HTTP client (HttpClient: kept-alive connections) for all its requests;
// thread-safe, requests from several threads run side by side (multiplexed on
// one HTTP/2 connection, or one HTTP/1.1 connection each). Throws VisionError
// for an unusable endpoint (one that is neither HTTPS nor plain HTTP to this
// machine, see cloud/endpoint.h), and when the endpoint is plain HTTP while the
// key's token service is HTTPS: a token from a real token service is never
// sent unencrypted.
std::unique_ptr<VisionClient> make_vision_client(const ServiceAccountKey& key, VisionOptions options = {});

// The process-wide recognition client `client`: created once at start-up, on
// the main thread before any other thread runs, from the key file (throws
// CredentialsError, or VisionError for a bad VISION_EMULATOR_HOST); afterwards
// only read, and used by one scan at a time.
void create_client(const std::string& key_path);
// The same with a client made elsewhere (relay mode: one that asks the
// deployment's relay instead of the service); the same rules.
void install_client(std::unique_ptr<VisionClient> made);
VisionClient& client();  // throws std::logic_error before create_client

}  // namespace serindo::cloud
