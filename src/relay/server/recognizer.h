#pragma once

// Text detection for a recognition request, in the relay's packing mode:
//   off     each image a billed unit, as the program asks today;
//   on      the images stacked into one (packing.h), one unit, each image's
//           text taken back by the positions of the words;
//   shadow  both, answering the unpacked texts; every image whose two texts
//           differ is logged (its index and the lengths, never the texts).
// The units billed are counted for the log and the benchmark.
//
// Threads: any number at once; the Vision client is thread-safe and the
// counters are atomic.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/vision_client.h"
#include "relay/server/relay_options.h"

namespace serindo::relay {

struct Recognition {
  std::vector<std::optional<std::string>> texts;  // one per image, in order
  int units = 0;                                  // images billed for this request
  int differences = 0;                            // shadow: images whose texts differ
};

class Recognizer {
 public:
  Recognizer(cloud::VisionClient& vision, PackingMode mode) : vision_(vision), mode_(mode) {}

  // Throws cloud::VisionError (and ImageError for an image packing cannot read).
  Recognition recognize(const std::vector<std::vector<std::uint8_t>>& pngs);

  long long units_total() const { return units_total_.load(); }
  long long images_total() const { return images_total_.load(); }

 private:
  Recognition packed(const std::vector<std::vector<std::uint8_t>>& pngs);

  cloud::VisionClient& vision_;
  const PackingMode mode_;
  std::atomic<long long> units_total_{0};
  std::atomic<long long> images_total_{0};
};

}  // namespace serindo::relay
