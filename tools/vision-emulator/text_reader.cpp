#include "text_reader.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace serindo::vision_emulator {
namespace {

// Text line height Tesseract reads best, in pixels of the prepared picture.
constexpr int kTargetLineHeight = 60;
// Below this spread of grey values a picture is taken as blank.
constexpr double kMinContrast = 40;

cv::Mat to_grey(const cv::Mat& image) {
  cv::Mat grey;
  switch (image.channels()) {
    case 1:
      grey = image;
      break;
    case 3:
      cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
      break;
    case 4: {
      // Transparent parts count as the background colour behind them: white.
      std::vector<cv::Mat> planes;
      cv::split(image, planes);
      cv::Mat bgr, white(image.size(), CV_8UC3, cv::Scalar(255, 255, 255)), alpha;
      cv::merge(std::vector<cv::Mat>{planes[0], planes[1], planes[2]}, bgr);
      cv::Mat alpha3;
      cv::merge(std::vector<cv::Mat>{planes[3], planes[3], planes[3]}, alpha3);
      cv::Mat a, fg, bg;
      alpha3.convertTo(a, CV_32FC3, 1.0 / 255);
      bgr.convertTo(fg, CV_32FC3);
      white.convertTo(bg, CV_32FC3);
      cv::Mat mixed = fg.mul(a) + bg.mul(cv::Scalar::all(1.0) - a);
      mixed.convertTo(bgr, CV_8UC3);
      cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
      break;
    }
    default:
      throw std::invalid_argument("unsupported channel count");
  }
  if (grey.depth() != CV_8U) {
    cv::Mat eight;
    grey.convertTo(eight, CV_8U, grey.depth() == CV_16U ? 1.0 / 256 : 1.0);
    grey = eight;
  }
  return grey;
}

// Rows of ink, as [begin, end) bands of a binary picture (ink = 255).
std::vector<std::pair<int, int>> ink_bands(const cv::Mat& ink) {
  std::vector<std::pair<int, int>> bands;
  int start = -1;
  for (int y = 0; y < ink.rows; ++y) {
    bool any = cv::countNonZero(ink.row(y)) > 0;
    if (any && start < 0) start = y;
    if (!any && start >= 0) {
      bands.emplace_back(start, y);
      start = -1;
    }
  }
  if (start >= 0) bands.emplace_back(start, ink.rows);
  return bands;
}

}  // namespace

std::vector<PreparedLine> prepare_for_reading(const cv::Mat& image) {
  std::vector<PreparedLine> out;
  cv::Mat grey = to_grey(image);
  // Text is the minority: if most pixels are dark, the background is dark and
  // the picture is inverted, so the text becomes dark on light.
  cv::Mat mask;
  cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  if (cv::countNonZero(mask) * 2 < grey.rows * grey.cols) {
    cv::Mat inverted;
    cv::bitwise_not(grey, inverted);
    grey = inverted;
  }
  // A picture of (nearly) one colour holds no text.
  double minv = 0, maxv = 0;
  cv::minMaxLoc(grey, &minv, &maxv);
  if (maxv - minv < kMinContrast) return out;
  // Ink = dark pixels.
  const double threshold = cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);

  // Text lines: bands of inked rows; gaps shorter than a third of the tallest
  // band are the gaps between the parts of a Hangul syllable, not between lines.
  auto bands = ink_bands(mask);
  int tallest = 0;
  for (auto [b, e] : bands) tallest = std::max(tallest, e - b);
  std::vector<std::pair<int, int>> lines;
  for (auto band : bands) {
    if (!lines.empty() && band.first - lines.back().second < std::max(2, tallest / 3))
      lines.back().second = band.second;
    else
      lines.push_back(band);
  }
  int line_height = 0;
  for (auto [b, e] : lines) line_height = std::max(line_height, e - b);

  // Background to white and ink to black, by the levels on either side of the threshold.
  const double ink_level = cv::mean(grey, mask)[0];
  cv::Mat background_mask;
  cv::bitwise_not(mask, background_mask);
  const double paper_level = cv::mean(grey, background_mask)[0];
  (void)threshold;

  for (auto [b, e] : lines) {
    if (e - b < std::max(3, line_height / 3)) continue;  // specks, not a line
    const int margin = std::max(2, line_height / 4);
    cv::Rect band(0, b, grey.cols, e - b);
    cv::Rect ink = cv::boundingRect(mask(band)) + band.tl();
    cv::Rect source(ink.x - margin, ink.y - margin, ink.width + 2 * margin, ink.height + 2 * margin);
    source &= cv::Rect(0, 0, grey.cols, grey.rows);

    PreparedLine line;
    line.source = source;
    line.scale = std::clamp(double(kTargetLineHeight) / (e - b), 1.0, 6.0);
    cv::Mat part;
    grey(source).convertTo(part, CV_8U, 255.0 / std::max(1.0, paper_level - ink_level),
                           -ink_level * 255.0 / std::max(1.0, paper_level - ink_level));
    if (line.scale > 1) cv::resize(part, part, cv::Size(), line.scale, line.scale, cv::INTER_CUBIC);
    line.pad = static_cast<int>(10 * line.scale);
    cv::copyMakeBorder(part, line.picture, line.pad, line.pad, line.pad, line.pad, cv::BORDER_CONSTANT,
                       cv::Scalar(255));
    out.push_back(std::move(line));
  }
  return out;
}

TextReader::TextReader(const std::string& tessdata_dir, const std::string& languages, const std::string& characters)
    : api_(std::make_unique<tesseract::TessBaseAPI>()) {
  if (api_->Init(tessdata_dir.empty() ? nullptr : tessdata_dir.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) !=
      0)
    throw std::runtime_error("Tesseract could not load the language data \"" + languages + "\"");
  api_->SetVariable("user_defined_dpi", "300");
  api_->SetVariable("debug_file", "/dev/null");
  if (!characters.empty()) api_->SetVariable("tessedit_char_whitelist", characters.c_str());
}

TextReader::~TextReader() { api_->End(); }

ReadResult TextReader::read(const cv::Mat& image) {
  ReadResult result;
  std::vector<PreparedLine> lines = prepare_for_reading(image);
  std::lock_guard lock(mutex_);
  api_->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  for (const auto& line : lines) {
    api_->SetImage(line.picture.data, line.picture.cols, line.picture.rows, 1, static_cast<int>(line.picture.step));
    std::unique_ptr<char[]> utf8(api_->GetUTF8Text());
    std::string text = utf8 ? utf8.get() : "";
    // One line asked, one line answered: inner line breaks are blanks.
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (!result.text.empty()) result.text += '\n';
    result.text += text;
    result.lines.push_back({text, line.source});
    // The words of the line, their boxes taken back from the prepared
    // picture (scaled, padded) to the image's pixels.
    std::unique_ptr<tesseract::ResultIterator> words(api_->GetIterator());
    if (!words) continue;
    do {
      std::unique_ptr<char[]> word(words->GetUTF8Text(tesseract::RIL_WORD));
      int l = 0, t = 0, r = 0, b = 0;
      if (!word || !word[0] || !words->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b)) continue;
      const auto back = [&](int v, int origin) {
        return origin + static_cast<int>(std::lround((v - line.pad) / line.scale));
      };
      cv::Rect box(cv::Point(back(l, line.source.x), back(t, line.source.y)),
                   cv::Point(back(r, line.source.x), back(b, line.source.y)));
      box &= line.source;
      if (box.area() == 0) box = line.source;
      result.words.push_back({word.get(), box});
    } while (words->Next(tesseract::RIL_WORD));
  }
  api_->Clear();
  return result;
}

}  // namespace serindo::vision_emulator
