/*
 * Builds the clock as an opaque RGB image on the zone's fill, either from a decoded file or from
 * plain shapes. flatten_icon converts the file pixel by pixel according to its channel count.
 * drawn_clock fills a square and paints two discs and two hands over it, so a later shape covers
 * an earlier one; paint measures how much of a pixel a shape covers and blend mixes the colour in
 * by that share.
 */
#include "icon.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace gamesim {
namespace {

// Blends c over the pixel by coverage a (0..1).
void blend(Image& img, int x, int y, Color c, double a) {
  // y is widened before multiplying; at width 22, pixel (3, 2) starts at byte (2 * 22 + 3) * 3 =
  // 141.
  std::uint8_t* p = &img.rgb[(static_cast<size_t>(y) * img.width + x) * 3];
  const std::uint8_t src[3] = {c.r, c.g, c.b};
  for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::lround(src[k] * a + p[k] * (1 - a)));
}

// Paints the shape given by inside(x, y) (pixel coordinates, centre of a pixel
// at +0.5) with 4 x 4 samples per pixel, so its edges are smooth.
void paint(Image& img, Color c, const std::function<bool(double, double)>& inside) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      int hits = 0;
      // The samples sit at 0.125, 0.375, 0.625 and 0.875 along both axes; 8 hits of 16 give a
      // coverage of 0.5.
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
      if (hits) blend(img, x, y, c, hits / 16.0);
    }
}

// Distance of p from the segment a-b.
double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  // Clamping t keeps the nearest point on the segment, which rounds the ends. The division needs a
  // and b to differ.
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

Image flatten_icon(const Decoded& file) {
  Image img{file.width, file.height, std::vector<std::uint8_t>(static_cast<size_t>(file.width) * file.height * 3)};
  const std::uint8_t bg[3] = {kZoneFill.r, kZoneFill.g, kZoneFill.b};
  for (size_t i = 0; i < static_cast<size_t>(file.width) * file.height; ++i) {
    const std::uint8_t* p = &file.pixels[i * file.channels];
    std::uint8_t* out = &img.rgb[i * 3];
    if (file.channels == 1) {
      out[0] = out[1] = out[2] = p[0];
    } else if (file.channels == 3) {
      std::copy(p, p + 3, out);
    } else {
      // Alpha 0 leaves the zone's fill and 255 the file's own colour. Any channel count but 1 or 3
      // lands here, so four bytes per pixel must be present.
      const double a = p[3] / 255.0;
      for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>(std::lround(p[k] * a + bg[k] * (1 - a)));
    }
  }
  return img;
}

Image drawn_clock(const std::string& res_class) {
  const int s = res_class == "s" ? 18 : 22;
  Image img{s, s, std::vector<std::uint8_t>(static_cast<size_t>(s) * s * 3)};
  for (size_t i = 0; i < img.rgb.size(); i += 3) {
    img.rgb[i] = kZoneFill.r;
    img.rgb[i + 1] = kZoneFill.g;
    img.rgb[i + 2] = kZoneFill.b;
  }
  // s / 2 is an integer division: 22 gives 11.5 and 18 gives 9.5.
  const double c = s / 2 + 0.5;  // the centre pixel's middle
  auto disc = [c](double r) { return [c, r](double x, double y) { return std::hypot(x - c, y - c) <= r; }; };
  auto hand = [c](double tx, double ty) {
    return [c, tx, ty](double x, double y) { return segment_distance(x, y, c, c, tx, ty) <= 1.0; };
  };
  paint(img, {200, 90, 40}, disc(s / 2 - 0.5));
  paint(img, {250, 250, 250}, disc(s / 2 - 2.5));
  paint(img, {30, 30, 30}, hand(c, 3.5));
  paint(img, {30, 30, 30}, hand(s - 4.5, c));
  return img;
}

}  // namespace gamesim
