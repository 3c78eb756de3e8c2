#pragma once

// The clock icon as the game draws it beside a boss's remaining time.

#include <cstdint>
#include <vector>

#include "canvas.h"

namespace gamesim {

// The time zone's fill, on which the icon stands.
inline constexpr Color kZoneFill{246, 242, 232};

// A decoded image file: 1 (grey), 3 (RGB) or 4 (RGBA) bytes per pixel.
struct Decoded {
  int width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> pixels;
};

// The icon file's pixels over the zone's fill.
Image flatten_icon(const Decoded& file);

// A clock of the class's size, drawn when the deployment has no icon file.
Image drawn_clock(const std::string& res_class);

}  // namespace gamesim
