#pragma once

// What a window backend offers the simulator's drawing: filled and outlined
// rectangles, bold NanumGothic text at a pixel size, and RGB images. The scene
// (scene.cpp) is drawn through this alone, so every backend shows the same
// pixels at the same positions.

#include <cstdint>
#include <string>
#include <vector>

#include "scenario.h"

namespace gamesim {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
};

// Pixels row by row, three bytes (R, G, B) each.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  bool empty() const { return width <= 0 || height <= 0; }
};

struct FontMetrics {
  int ascent = 0, descent = 0;
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void fill(const Rect& r, Color c) = 0;
  // A one-pixel outline on the rectangle's innermost pixels.
  virtual void frame(const Rect& r, Color c) = 0;
  // Text is UTF-8, in bold NanumGothic of px pixels to the em, without
  // anti-aliasing where the backend offers that choice.
  virtual FontMetrics metrics(int px) = 0;
  virtual int text_width(int px, const std::string& text) = 0;
  virtual void text(int px, int x, int baseline, const std::string& text, Color c) = 0;
  virtual void image(int x, int y, const Image& img) = 0;
};

}  // namespace gamesim
