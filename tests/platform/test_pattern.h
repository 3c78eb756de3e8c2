#pragma once

// The known pattern the test window paints: one colour per window-relative
// pixel, so a capture can be checked pixel for pixel.

#include <cstdint>

namespace serindo::testsupport {

struct Rgb {
  std::uint8_t r, g, b;
};

inline Rgb pattern_rgb(int x, int y) {
  return {static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 5 + (x >> 3)),
          static_cast<std::uint8_t>((x ^ y) * 3)};
}

}  // namespace serindo::testsupport
