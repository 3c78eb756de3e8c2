// Draws our own clock icon templates: an amber ring around a cream face with
// two dark hands (to 12 and to 4) and four ticks, on the timetable's dark
// background. Clear circular structure and strong contrast, so the grayscale
// search finds it and does not take text or another icon for it.
//
//   serindo-draw-icons <output folder>
// writes clockicon_s.png (18 x 18, class "s") and clockicon.png (22 x 22, class "l").
#include <cmath>
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

namespace {

constexpr int kShift = 4;  // sub-pixel precision of the drawing calls
constexpr double kScale = 1 << kShift;

cv::Point at(double x, double y) {
  return {static_cast<int>(std::lround(x * kScale)), static_cast<int>(std::lround(y * kScale))};
}

cv::Mat draw_clock(int size) {
  const cv::Scalar background(42, 35, 30), ring(40, 180, 245), face(215, 235, 248), hand(45, 35, 30);
  cv::Mat icon(size, size, CV_8UC3, background);
  const double c = (size - 1) / 2.0;
  const double outer = size / 2.0 - 1.0;
  const double ring_width = size >= 22 ? 2.5 : 2.0;
  cv::circle(icon, at(c, c), static_cast<int>(outer * kScale), ring, cv::FILLED, cv::LINE_AA, kShift);
  const double inner = outer - ring_width;
  cv::circle(icon, at(c, c), static_cast<int>(inner * kScale), face, cv::FILLED, cv::LINE_AA, kShift);
  for (int k = 0; k < 4; ++k) {  // ticks at 12, 3, 6 and 9
    double a = k * M_PI / 2;
    cv::line(icon, at(c + std::sin(a) * inner * 0.95, c - std::cos(a) * inner * 0.95),
             at(c + std::sin(a) * inner * 0.7, c - std::cos(a) * inner * 0.7), hand, 1, cv::LINE_AA, kShift);
  }
  const int thick = size >= 22 ? 2 : 1;
  cv::line(icon, at(c, c), at(c, c - inner * 0.8), hand, thick, cv::LINE_AA, kShift);  // minute hand, 12
  cv::line(icon, at(c, c), at(c + inner * 0.5, c + inner * 0.29), hand, thick + (size >= 22 ? 1 : 0), cv::LINE_AA,
           kShift);  // hour hand, 4
  cv::circle(icon, at(c, c), static_cast<int>(1.2 * kScale), hand, cv::FILLED, cv::LINE_AA, kShift);
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: serindo-draw-icons <output folder>\n");
    return 2;
  }
  std::string dir = argv[1];
  const std::vector<int> png{cv::IMWRITE_PNG_COMPRESSION, 9};
  bool ok = cv::imwrite(dir + "/clockicon_s.png", draw_clock(18), png) &&
            cv::imwrite(dir + "/clockicon.png", draw_clock(22), png);
  if (!ok) {
    std::fprintf(stderr, "serindo-draw-icons: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
