#pragma once

// Image codec (libpng) and template search (OpenCV).
//
// Threads: any thread; no state.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace serindo {

// A file that is not a readable image, an image that cannot be encoded, or a
// search that cannot run (a template larger than the region).
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads an image file (PNG) as BGRA; alpha, if any, is dropped (255).
platform::Image read_png(const std::string& path);

// PNG bytes of an image (colour, no alpha channel).
std::vector<std::uint8_t> encode_png(const platform::Image& image);

// Where templ matches inside haystack best, in haystack pixels, when that
// best match's normalised correlation (TM_CCOEFF_NORMED, 1 = exact) reaches
// confidence. With grayscale both images are compared as gray levels.
std::optional<platform::Rect> find_template(const platform::Image& haystack, const platform::Image& templ,
                                            bool grayscale, double confidence);

// find_template on the desktop's capture of the screen region; the box in
// screen pixels.
std::optional<platform::Rect> locate_on_screen(platform::Desktop& desktop, const platform::Image& templ,
                                               const platform::Rect& region, bool grayscale, double confidence);

// A box with fractional values as whole pixels, each truncated toward zero.
platform::Rect truncate_box(double left, double top, double width, double height);

}  // namespace serindo
