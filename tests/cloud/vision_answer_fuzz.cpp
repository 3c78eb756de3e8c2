// libFuzzer target for the Vision answer: any bytes from the service (or
// whatever stands between it and us) are read or refused with a VisionError
// whose message stays short and holds no private key's text; nothing may
// crash, hang or trip a sanitizer. The seeds include a batch of sixteen full
// answers and nesting at and past the reader's depth limit: run with
// -max_len=262144.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/vision_answer.h"
#include "support/pem_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace serindo::cloud;
  const std::string body(reinterpret_cast<const char*>(data), size);
  for (std::size_t count : {1, 3}) {
    try {
      const auto texts = read_vision_answer("fuzz", body, count);
      if (texts.size() != count) std::abort();
    } catch (const VisionError& e) {
      // The service's own words are cut to a few hundred bytes, and a key
      // they echo never survives.
      const std::string what = e.what();
      if (what.size() > 1000) std::abort();
      static const std::string key_begin = serindo::testsupport::private_key_begin();
      if (what.find(key_begin) != std::string::npos) std::abort();
    }
  }
  // The words of the first answer: every box is read or the answer refused.
  try {
    const WordAnswer words = read_vision_words("fuzz", body);
    for (const TextWord& w : words.words)
      if (w.left > w.right || w.top > w.bottom) std::abort();
    if (!words.text && !words.words.empty()) std::abort();
  } catch (const VisionError& e) {
    if (std::string(e.what()).size() > 1000) std::abort();
  }
  return 0;
}
