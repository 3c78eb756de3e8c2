#pragma once

// Time zones as the timetable draws them, for the clock icon search: the dark
// background, an icon at a given place and a remaining-time-like text right
// of it.

#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "game/image.h"
#include "platform/desktop.h"

namespace serindo::testsupport {

inline const cv::Scalar kZoneBackground(42, 35, 30);

inline cv::Mat as_mat(const platform::Image& image) {
  return cv::Mat(image.height, image.width, CV_8UC4, const_cast<std::uint8_t*>(image.bgra.data()));
}

inline platform::Image as_image(const cv::Mat& bgr) {
  platform::Image image;
  image.width = bgr.cols;
  image.height = bgr.rows;
  image.bgra.resize(static_cast<std::size_t>(bgr.cols) * bgr.rows * 4);
  cv::Mat out(bgr.rows, bgr.cols, CV_8UC4, image.bgra.data());
  cv::cvtColor(bgr, out, cv::COLOR_BGR2BGRA);
  return image;
}

inline platform::Image clock_icon(const std::string& name) {
  return read_png(std::string(SERINDO_SOURCE_DIR) + "/images/" + name);
}

// Another icon of the same size and colours: an hourglass.
inline platform::Image hourglass_icon(int size) {
  cv::Mat m(size, size, CV_8UC3, kZoneBackground);
  const cv::Scalar amber(40, 180, 245);
  std::vector<cv::Point> top{{2, 1}, {size - 3, 1}, {size / 2, size / 2}};
  std::vector<cv::Point> bottom{{2, size - 2}, {size - 3, size - 2}, {size / 2, size / 2}};
  cv::fillConvexPoly(m, top, amber, cv::LINE_AA);
  cv::fillConvexPoly(m, bottom, amber, cv::LINE_AA);
  return as_image(m);
}

// A zone of the given size; the icon (if any) with its top-left at (x, y),
// the text starting 4 pixels right of it.
inline platform::Image make_zone(int width, int height, const platform::Image* icon, int x, int y) {
  cv::Mat zone(height, width, CV_8UC3, kZoneBackground);
  int text_left = 4;
  if (icon) {
    cv::Mat bgr;
    cv::cvtColor(as_mat(*icon), bgr, cv::COLOR_BGRA2BGR);
    bgr.copyTo(zone(cv::Rect(x, y, icon->width, icon->height)));
    text_left = x + icon->width + 4;
  }
  cv::putText(zone, "1d 4h 20m 30s", {text_left, height - 8}, cv::FONT_HERSHEY_SIMPLEX, 0.45, cv::Scalar(225, 225, 225),
              1, cv::LINE_AA);
  return as_image(zone);
}

inline void write_ppm(const platform::Image& image, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  for (std::size_t i = 0; i < image.bgra.size(); i += 4) {
    char rgb[3] = {static_cast<char>(image.bgra[i + 2]), static_cast<char>(image.bgra[i + 1]),
                   static_cast<char>(image.bgra[i])};
    out.write(rgb, 3);
  }
}

}  // namespace serindo::testsupport
