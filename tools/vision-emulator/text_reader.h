#pragma once

// Reads the text of an image with Tesseract, tuned for short lines of UI text:
// light or dark background, small type, one or a few lines.

#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace serindo::vision_emulator {

// The characters of the game's timetable texts: digits, the units of a time
// span, "남음", "출현중", "축복받은" and the names of the bosses with a blessed
// form. Limiting the reader to them keeps it from near misses such as 남을.
inline constexpr const char* kGameCharacters = "0123456789 일시간분초남음출현중축복받은티르토오딘";

struct ReadLine {
  std::string text;
  cv::Rect box;  // in the pixels of the image given to read()
};

struct ReadResult {
  std::string text;  // lines joined by '\n'; empty when nothing was read
  std::vector<ReadLine> lines;
  // Every word of every line, in reading order, as the service gives words:
  // its text and its box in the pixels of the image given to read().
  std::vector<ReadLine> words;
};

class TextReader {
 public:
  // tessdata_dir empty = Tesseract's built-in location. languages such as "kor".
  // characters: the only characters the reader may answer (UTF-8), or empty
  // for any. Throws std::runtime_error when the language data cannot be loaded.
  TextReader(const std::string& tessdata_dir, const std::string& languages, const std::string& characters = "");
  ~TextReader();

  // Any 8-bit image with 1, 3 or 4 channels. Thread-safe: one image at a time.
  ReadResult read(const cv::Mat& image);

 private:
  std::mutex mutex_;  // guards api_: Tesseract's engine is not re-entrant
  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

// What Tesseract gets for each text line found, top to bottom: the line
// cropped, grey, dark text on white, upscaled and padded. Exposed for tools
// that look at what the reader sees.
struct PreparedLine {
  cv::Mat picture;
  cv::Rect source;   // the part of the image it shows
  double scale = 1;  // upscaling factor
  int pad = 0;       // white border added around, in picture pixels
};
std::vector<PreparedLine> prepare_for_reading(const cv::Mat& image);

}  // namespace serindo::vision_emulator
