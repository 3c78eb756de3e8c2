/*
 * Lends text readers to threads: read() borrows one through take(), which prefers an idle reader,
 * loads another below the limit and otherwise waits for give_back().
 */
#include "reader_pool.h"

#include <system_error>
#include <thread>

namespace serindo::vision_emulator {

ReaderPool::ReaderPool(std::string tessdata_dir, std::string languages, std::string characters, std::size_t max_readers)
    : tessdata_dir_(std::move(tessdata_dir)),
      languages_(std::move(languages)),
      characters_(std::move(characters)),
      max_readers_(max_readers < 1 ? 1 : max_readers) {
  idle_.push_back(std::make_unique<TextReader>(tessdata_dir_, languages_, characters_));
  loaded_ = 1;
}

std::unique_ptr<TextReader> ReaderPool::take() {
  std::unique_lock lock(mutex_);
  if (idle_.empty() && loaded_ < max_readers_) {
    // Counted before unlocking, so that threads loading at the same time cannot exceed the limit
    // together; a failed load is taken off again.
    ++loaded_;
    lock.unlock();
    try {
      return std::make_unique<TextReader>(tessdata_dir_, languages_, characters_);  // loading takes a while
    } catch (...) {
      std::lock_guard again(mutex_);
      --loaded_;
      throw;
    }
  }
  returned_.wait(lock, [&] { return !idle_.empty(); });
  auto reader = std::move(idle_.back());
  idle_.pop_back();
  return reader;
}

void ReaderPool::give_back(std::unique_ptr<TextReader> reader) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(reader));
  }
  returned_.notify_one();
}

ReadResult ReaderPool::read(const cv::Mat& image) {
  auto reader = take();
  // Gives the reader back after the result is made, and also when reading throws.
  struct Return {
    ReaderPool& pool;
    std::unique_ptr<TextReader>& reader;
    ~Return() { pool.give_back(std::move(reader)); }
  } back{*this, reader};
  return reader->read(image);
}

void ReaderPool::for_each_parallel(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  std::vector<std::thread> threads;
  // Zero has returned above, where count - 1 would wrap around.
  threads.reserve(count - 1);
  std::size_t started = 0;
  try {
    for (; started + 1 < count; ++started) threads.emplace_back(work, started);
  } catch (const std::system_error&) {  // no more threads: the rest runs here
  }
  // Normally runs just the last item. With count 4 and the third thread failing to start, started
  // is 2 and items 2 and 3 run here.
  for (std::size_t i = started; i < count; ++i) work(i);
  for (auto& t : threads) t.join();
}

}  // namespace serindo::vision_emulator
