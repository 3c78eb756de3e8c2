#pragma once

// Several text readers for the images of one request, read side by side.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "text_reader.h"

namespace serindo::vision_emulator {

class ReaderPool {
 public:
  // The first reader is loaded here (so missing language data fails at once,
  // with TextReader's std::runtime_error); up to max_readers more are loaded
  // when that many images are read at the same time.
  ReaderPool(std::string tessdata_dir, std::string languages, std::string characters, std::size_t max_readers);

  // Reads with a reader that no other thread uses meanwhile, waiting for one
  // when max_readers are busy. Thread-safe.
  ReadResult read(const cv::Mat& image);

  // Runs work(0) ... work(count - 1), each on a thread of its own (the last
  // on the calling thread), and returns when all have ended. Exceptions stay
  // inside work.
  static void for_each_parallel(std::size_t count, const std::function<void(std::size_t)>& work);

 private:
  std::unique_ptr<TextReader> take();
  void give_back(std::unique_ptr<TextReader> reader);

  const std::string tessdata_dir_, languages_, characters_;
  const std::size_t max_readers_;
  std::mutex mutex_;  // guards idle_ and loaded_ (server threads)
  std::condition_variable returned_;
  std::vector<std::unique_ptr<TextReader>> idle_;
  std::size_t loaded_ = 0;  // readers in idle_ and in use
};

}  // namespace serindo::vision_emulator
