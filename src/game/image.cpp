/*
 * Finds a template picture inside a larger one by normalised correlation and maps the hit to
 * screen coordinates. locate_on_screen captures the region and hands it to find_template, which
 * scores each placement of the template and keeps the best one if it is good enough. No scaling is
 * tried, so the box found has the template's own size.
 */
#include "game/image.h"

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace serindo {
namespace {

// A view of the image's pixels; no copy.
cv::Mat view(const platform::Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.bgra.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    throw ImageError("the image is empty or its pixels do not match its size (" + std::to_string(image.width) + " x " +
                     std::to_string(image.height) + ")");
  // The Mat borrows the image's buffer, so the image must outlive it. The const_cast only
  // satisfies the constructor: find_template reads through the view and writes to separate
  // matrices.
  return cv::Mat(image.height, image.width, CV_8UC4, const_cast<std::uint8_t*>(image.bgra.data()));
}

}  // namespace

std::optional<platform::Rect> find_template(const platform::Image& haystack, const platform::Image& templ,
                                            bool grayscale, double confidence) {
  cv::Mat hay = view(haystack), needle = view(templ);
  if (templ.width > haystack.width || templ.height > haystack.height)
    throw ImageError("the template (" + std::to_string(templ.width) + " x " + std::to_string(templ.height) +
                     ") is larger than the search region (" + std::to_string(haystack.width) + " x " +
                     std::to_string(haystack.height) + ")");
  cv::Mat hay_c, needle_c;
  int code = grayscale ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGRA2BGR;
  cv::cvtColor(hay, hay_c, code);
  cv::cvtColor(needle, needle_c, code);
  cv::Mat scores;
  // A 100 x 80 haystack and a 20 x 10 template give 81 x 71 scores, one for each possible top-left
  // corner, so the position of the maximum is the box's corner.
  cv::matchTemplate(hay_c, needle_c, scores, cv::TM_CCOEFF_NORMED);
  // A flat patch has no defined correlation; it never counts as a match.
  cv::patchNaNs(scores, -1.0);
  double best = 0;
  cv::Point at;
  cv::minMaxLoc(scores, nullptr, &best, nullptr, &at);
  // Negated so that a NaN confidence also ends in no match.
  if (!(best >= confidence)) return std::nullopt;
  return platform::Rect{at.x, at.y, templ.width, templ.height};
}

std::optional<platform::Rect> locate_on_screen(platform::Desktop& desktop, const platform::Image& templ,
                                               const platform::Rect& region, bool grayscale, double confidence) {
  platform::Image shot = desktop.capture(region);
  auto found = find_template(shot, templ, grayscale, confidence);
  if (!found) return std::nullopt;
  found->left += region.left;
  found->top += region.top;
  return found;
}

platform::Rect truncate_box(double left, double top, double width, double height) {
  // -1.7 becomes -1, where rounding down would give -2.
  auto whole = [](double v) { return static_cast<int>(std::trunc(v)); };
  return {whole(left), whole(top), whole(width), whole(height)};
}

}  // namespace serindo
