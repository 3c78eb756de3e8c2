// Draws our own program icon: the clock of the templates (an amber ring, a
// cream face, two dark hands and four ticks) on a dark blue rounded square,
// and writes it as a Windows icon file with the sizes Explorer, the taskbar
// and the title bar ask for (16 to 48 pixels as 32-bit bitmaps, 256 as PNG).
//
//   serindo-draw-app-icon <file.ico>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace {

constexpr int kSupersample = 4;
constexpr int kSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

// BGRA, straight alpha; every pixel carries the square's colour where it is
// transparent, so that scaling down leaves no dark fringe.
cv::Mat draw(int size) {
  const int s = size * kSupersample;
  const cv::Scalar square(70, 42, 28, 0), ring(40, 180, 245, 0), face(215, 235, 248, 0), hand(45, 35, 30, 0);
  cv::Mat colour(s, s, CV_8UC4, square);
  cv::Mat alpha(s, s, CV_8UC1, cv::Scalar(0));
  // The rounded square: the full box less a margin of 1/32, corners of 1/5.
  const double margin = s / 32.0, radius = s / 5.0;
  const int lo = static_cast<int>(std::lround(margin)), hi = static_cast<int>(std::lround(s - margin)),
            r = static_cast<int>(std::lround(radius));
  cv::rectangle(alpha, cv::Point(lo + r, lo), cv::Point(hi - r, hi), cv::Scalar(255), cv::FILLED);
  cv::rectangle(alpha, cv::Point(lo, lo + r), cv::Point(hi, hi - r), cv::Scalar(255), cv::FILLED);
  for (cv::Point corner :
       {cv::Point(lo + r, lo + r), cv::Point(hi - r, lo + r), cv::Point(lo + r, hi - r), cv::Point(hi - r, hi - r)})
    cv::circle(alpha, corner, r, cv::Scalar(255), cv::FILLED, cv::LINE_AA);

  const cv::Point c(s / 2, s / 2);
  const double outer = s * 0.40, inner = s * 0.32;
  cv::circle(colour, c, static_cast<int>(outer), ring, cv::FILLED, cv::LINE_AA);
  cv::circle(colour, c, static_cast<int>(inner), face, cv::FILLED, cv::LINE_AA);
  const int tick = std::max(1, static_cast<int>(s * 0.035));
  for (int k = 0; k < 4; ++k) {  // 12, 3, 6 and 9
    const double a = k * M_PI / 2;
    cv::line(colour,
             c + cv::Point(static_cast<int>(std::sin(a) * inner * 0.92), static_cast<int>(-std::cos(a) * inner * 0.92)),
             c + cv::Point(static_cast<int>(std::sin(a) * inner * 0.70), static_cast<int>(-std::cos(a) * inner * 0.70)),
             hand, tick, cv::LINE_AA);
  }
  const int minute = std::max(1, static_cast<int>(s * 0.05)), hour = std::max(1, static_cast<int>(s * 0.07));
  cv::line(colour, c, c + cv::Point(0, static_cast<int>(-inner * 0.80)), hand, minute, cv::LINE_AA);  // to 12
  cv::line(colour, c, c + cv::Point(static_cast<int>(inner * 0.50), static_cast<int>(inner * 0.29)), hand, hour,
           cv::LINE_AA);  // to 4
  cv::circle(colour, c, std::max(1, static_cast<int>(s * 0.045)), hand, cv::FILLED, cv::LINE_AA);

  std::vector<cv::Mat> channels;
  cv::split(colour, channels);
  channels[3] = alpha;
  cv::merge(channels, colour);
  cv::Mat out;
  cv::resize(colour, out, cv::Size(size, size), 0, 0, cv::INTER_AREA);
  return out;
}

void put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// An icon image as a device-independent bitmap: the header with twice the
// height, the 32-bit rows bottom up, then the 1-bit mask (set = transparent).
std::vector<std::uint8_t> as_dib(const cv::Mat& bgra) {
  const int n = bgra.cols;
  const int mask_row = ((n + 31) / 32) * 4;
  std::vector<std::uint8_t> b;
  put32(b, 40);
  put32(b, static_cast<std::uint32_t>(n));
  put32(b, static_cast<std::uint32_t>(2 * n));
  put16(b, 1);
  put16(b, 32);
  put32(b, 0);  // BI_RGB
  put32(b, static_cast<std::uint32_t>(n * n * 4 + mask_row * n));
  for (int i = 0; i < 4; ++i) put32(b, 0);
  for (int y = n - 1; y >= 0; --y)
    for (int x = 0; x < n; ++x) {
      const cv::Vec4b p = bgra.at<cv::Vec4b>(y, x);
      for (int k = 0; k < 4; ++k) b.push_back(p[k]);
    }
  for (int y = n - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(mask_row), 0);
    for (int x = 0; x < n; ++x)
      if (bgra.at<cv::Vec4b>(y, x)[3] < 128)
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: serindo-draw-app-icon <file.ico>\n");
    return 2;
  }
  std::vector<std::vector<std::uint8_t>> images;
  for (int size : kSizes) {
    const cv::Mat image = draw(size);
    if (size >= 256) {
      std::vector<std::uint8_t> png;
      cv::imencode(".png", image, png, {cv::IMWRITE_PNG_COMPRESSION, 9});
      images.push_back(std::move(png));
    } else {
      images.push_back(as_dib(image));
    }
  }
  std::vector<std::uint8_t> file;
  put16(file, 0);
  put16(file, 1);  // an icon
  put16(file, static_cast<unsigned>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int size = kSizes[i];
    file.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
    file.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
    file.push_back(0);  // no palette
    file.push_back(0);
    put16(file, 1);   // planes
    put16(file, 32);  // bits per pixel
    put32(file, static_cast<std::uint32_t>(images[i].size()));
    put32(file, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!out) {
    std::fprintf(stderr, "serindo-draw-app-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
