#include "game/image.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace serindo {
namespace {

// A view of the image's pixels; no copy.
cv::Mat view(const platform::Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.bgra.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    throw ImageError("the image is empty or its pixels do not match its size (" + std::to_string(image.width) + " x " +
                     std::to_string(image.height) + ")");
  return cv::Mat(image.height, image.width, CV_8UC4, const_cast<std::uint8_t*>(image.bgra.data()));
}

}  // namespace

platform::Image read_png(const std::string& path) {
  // Read the bytes ourselves: the codec's own file access cannot open every
  // path on every system (non-ASCII names on Windows).
  std::vector<std::uint8_t> bytes;
  try {
    auto file = std::filesystem::u8path(path);
    if (!std::filesystem::is_regular_file(file)) throw ImageError("there is no image file \"" + path + "\"");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ImageError("cannot open the image file \"" + path + "\"");
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const ImageError&) {
    throw;
  } catch (const std::exception& e) {  // the file system or the stream
    throw ImageError("cannot read the image file \"" + path + "\": " + e.what());
  }
  cv::Mat decoded;
  if (!bytes.empty()) {
    try {
      decoded = cv::imdecode(bytes, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
      decoded.release();
    }
  }
  if (decoded.empty()) throw ImageError("the file \"" + path + "\" is not a readable image");
  platform::Image image;
  image.width = decoded.cols;
  image.height = decoded.rows;
  image.bgra.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  cv::Mat out(image.height, image.width, CV_8UC4, image.bgra.data());
  cv::cvtColor(decoded, out, cv::COLOR_BGR2BGRA);
  return image;
}

std::vector<std::uint8_t> encode_png(const platform::Image& image) {
  cv::Mat bgr;
  cv::cvtColor(view(image), bgr, cv::COLOR_BGRA2BGR);
  std::vector<std::uint8_t> bytes;
  if (!cv::imencode(".png", bgr, bytes)) throw ImageError("the image could not be encoded as PNG");
  return bytes;
}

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
  cv::matchTemplate(hay_c, needle_c, scores, cv::TM_CCOEFF_NORMED);
  // A flat patch has no defined correlation; it never counts as a match.
  cv::patchNaNs(scores, -1.0);
  double best = 0;
  cv::Point at;
  cv::minMaxLoc(scores, nullptr, &best, nullptr, &at);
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
  auto whole = [](double v) { return static_cast<int>(std::trunc(v)); };
  return {whole(left), whole(top), whole(width), whole(height)};
}

}  // namespace serindo
