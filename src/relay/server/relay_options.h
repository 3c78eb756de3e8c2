#pragma once

// serindo-relay's settings, all given as flags (a deployment sets them in its
// service's arguments; tests set short windows):
//
//   --listen HOST:PORT            where to listen; without it 0.0.0.0:$PORT
//                                 (Cloud Run's contract; 8080 when PORT is unset)
//   --packing off|shadow|on       the images of a request as one billed image (default off)
//   --guess-window-seconds N      the window of the wrong-code allowance (default 600)
//   --guess-limit N               wrong codes per guild per client address per window (default 5)
//   --recognition-per-hour N      images per guild per hour (default 1000)
//   --cache-seconds N             how long the catalogue, the version and a passed
//                                 guild check are kept (default 60; 0 keeps nothing)
//   --max-image-bytes N           the largest PNG taken (default 1048576)
//   --behind-cloud-run            the client address is the last hop of
//                                 X-Forwarded-For (the platform adds it); otherwise the peer's
//   --store-connections N         store clients working side by side (default 4)
//
// Plain value type; any thread.

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace serindo::relay {

enum class PackingMode { off, shadow, on };

const char* packing_mode_name(PackingMode mode);

struct RelayOptions {
  std::string listen = "0.0.0.0:8080";
  PackingMode packing = PackingMode::off;
  std::chrono::seconds guess_window{600};
  int guess_limit = 5;
  int recognition_per_hour = 1000;
  std::chrono::seconds cache{60};
  std::size_t max_image_bytes = 1024 * 1024;
  bool behind_cloud_run = false;
  int store_connections = 4;
};

// A flag that is unknown, lacks its value or has one out of range; the
// message names the flag.
class OptionsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most images one request may carry, as the service takes them.
inline constexpr int kMaxImagesPerRequest = 16;

// Parses the arguments after the program's name. port_variable is $PORT (absent
// when unset). Throws OptionsError. "--help" gives nothing (the caller prints
// usage()).
std::optional<RelayOptions> parse_relay_options(const std::vector<std::string>& args,
                                                const std::optional<std::string>& port_variable);

std::string usage();

}  // namespace serindo::relay
