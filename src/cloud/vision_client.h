#pragma once

// Google Cloud Vision text detection.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace serindo::cloud {

// A failed recognition request (network, authentication, quota, service error).
class VisionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class VisionClient {
 public:
  virtual ~VisionClient() = default;
  // One images:annotate request with the PNG bytes and the single feature
  // TEXT_DETECTION. The first textAnnotations entry's description, or no text
  // when the response has none. Throws VisionError.
  virtual std::optional<std::string> detect_text(const std::vector<std::uint8_t>& png) = 0;
};

// The process-wide recognition client `client`: created once at start-up from
// the key file (throws CredentialsError), then used by one scan at a time.
void create_client(const std::string& key_path);
VisionClient& client();  // throws std::logic_error before create_client

}  // namespace serindo::cloud
