// libFuzzer target for the Vision answer: any bytes from the service (or
// whatever stands between it and us) are read or refused with a VisionError
// whose message stays short; nothing may crash, hang or trip a sanitizer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/vision_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace serindo::cloud;
  const std::string body(reinterpret_cast<const char*>(data), size);
  for (std::size_t count : {1, 3}) {
    try {
      const auto texts = read_vision_answer("fuzz", body, count);
      if (texts.size() != count) std::abort();
    } catch (const VisionError& e) {
      // The service's own words are cut to a few hundred bytes.
      if (std::string(e.what()).size() > 1000) std::abort();
    }
  }
  return 0;
}
