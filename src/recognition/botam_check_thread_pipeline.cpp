/*
 * Reads the captured images of a scan on sender threads while the worker goes on clicking.
 * Submitted chapters become jobs in a shared queue; a sender takes a batch, sends it with no lock
 * held, then stores the answers in the bosses' slots and counts the chapter's outstanding images
 * down. A chapter whose count is zero, or that had no images, is complete and belongs to the
 * worker again. The first failed request is kept and cancels the scan token, which ends both the
 * senders and the worker's waits.
 */
#include "recognition/botam_check_thread_pipeline.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "shared/const_data.h"
#include "shared/const_key.h"

namespace serindo {

void ScanToken::cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
}

bool ScanToken::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

void ScanToken::check() const {
  if (cancelled()) throw ScanCancelled();
}

void ScanToken::wait(std::chrono::milliseconds d) const {
  std::unique_lock lock(mutex_);
  // The predicate covers a cancel that came before the wait, which then returns at once, and keeps
  // a spurious wake-up from cutting the pause short.
  changed_.wait_for(lock, d, [&] { return cancelled_; });
}

std::string remove_whitespace(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    // Ill-formed UTF-8 gives a negative c; those bytes are kept as they are.
    if (c >= 0 && u_isUWhiteSpace(c)) continue;
    out.append(text, static_cast<size_t>(start), static_cast<size_t>(i - start));
  }
  return out;
}

std::string erase_all(std::string text, const std::string& what) {
  // The search resumes where the match was erased, so a match formed across the gap stays: erasing
  // "ab" from "aabb" leaves "ab". what must not be empty, since an empty match would be found for
  // ever.
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos)) text.erase(pos, what.size());
  return text;
}

bool has_blessed_check(const std::string& boss_name) {
  return boss_name == kTiw || boss_name == kThor || boss_name == kOdin;
}

PipelinedRecognition::PipelinedRecognition(cloud::VisionClient& client, ScanToken& token)
    : client_(client), token_(token) {
  try {
    for (std::size_t i = 0; i < kRequestsInFlight; ++i) senders_.emplace_back([this] { run(); });
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a std::thread that is
    // still joinable would end the process.
    stop();  // a thread that could not start: the ones that did are joined
    throw;
  }
}

PipelinedRecognition::~PipelinedRecognition() { stop(); }

void PipelinedRecognition::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& sender : senders_)
    if (sender.joinable()) sender.join();
}

void PipelinedRecognition::submit(ChapterRead& chapter) {
  int images = 0;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t j = 0; j < chapter.bosses.size(); ++j)
      if (!chapter.bosses[j].text_png.empty()) {
        queue_.push_back({&chapter, j, false});
        ++queued_texts_;
        ++images;
      }
    // Added under the same lock as the jobs: a sender looks this entry up for each answer and
    // dereferences it unchecked.
    if (images > 0) outstanding_.emplace_back(&chapter, images);
  }
  changed_.notify_all();
}

bool PipelinedRecognition::complete(const ChapterRead& chapter) {
  std::lock_guard lock(mutex_);
  return std::none_of(outstanding_.begin(), outstanding_.end(),
                      [&](const auto& entry) { return entry.first == &chapter && entry.second > 0; });
}

void PipelinedRecognition::submitted_all() {
  {
    std::lock_guard lock(mutex_);
    submitted_all_ = true;
  }
  changed_.notify_all();
}

void PipelinedRecognition::wait_all() {
  submitted_all();
  std::unique_lock lock(mutex_);
  for (;;) {
    // Tested before the token, so that a stored request error is preferred to a plain
    // ScanCancelled.
    if (failure_) std::rethrow_exception(failure_);
    if (std::all_of(outstanding_.begin(), outstanding_.end(), [](const auto& entry) { return entry.second == 0; }))
      return;
    lock.unlock();
    token_.check();  // a cancel from elsewhere ends the wait too
    lock.lock();
    // The time limit is needed because the token signals its own condition variable, not this one.
    changed_.wait_for(lock, std::chrono::milliseconds(50));
  }
}

std::exception_ptr PipelinedRecognition::failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

void PipelinedRecognition::run() {
  for (;;) {
    std::vector<Job> batch;
    std::vector<std::vector<std::uint8_t>> pngs;
    {
      std::unique_lock lock(mutex_);
      // Texts go at once; blessed checks with the next chapter's texts, or
      // alone once every chapter has been submitted.
      changed_.wait(lock, [&] { return stopping_ || queued_texts_ > 0 || (submitted_all_ && !queue_.empty()); });
      if (stopping_) return;
      while (!queue_.empty() && batch.size() < cloud::VisionClient::kMaxImagesPerRequest) {
        if (!queue_.front().blessed) --queued_texts_;
        batch.push_back(queue_.front());
        queue_.pop_front();
      }
    }
    // The captures were complete when their chapter was submitted and are
    // never written again: read without the lock.
    for (const Job& job : batch) {
      const BossRead& boss = job.chapter->bosses[job.boss];
      pngs.push_back(job.blessed ? boss.blessed_png : boss.text_png);
    }
    // The batch taken is dropped and its counts stay above zero, so those chapters never become
    // complete; wait_all leaves by throwing instead.
    if (token_.cancelled()) return;  // checked before every request
    std::vector<std::optional<std::string>> texts;
    try {
      texts = client_.detect_texts(pngs);
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        // Stored before the token is cancelled, so a worker woken by the cancel already finds the
        // error.
        if (!failure_) failure_ = std::current_exception();
      }
      token_.cancel();  // the worker clicks no more, the other sender sends no more
      changed_.notify_all();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      std::vector<Job> checks;  // blessed checks of bosses that read 출현중, in slot order
      for (std::size_t i = 0; i < batch.size(); ++i) {
        BossRead& boss = batch[i].chapter->bosses[batch[i].boss];
        std::optional<std::string> read;
        if (texts[i]) read = remove_whitespace(*texts[i]);
        auto entry = std::find_if(outstanding_.begin(), outstanding_.end(),
                                  [&](const auto& e) { return e.first == batch[i].chapter; });
        if (batch[i].blessed) {
          boss.blessed_checked = true;
          boss.blessed = std::move(read);
        } else {
          boss.text = std::move(read);
          if (boss.text && !boss.blessed_png.empty() && has_blessed_check(boss.boss_name) &&
              erase_all(*boss.text, cTEXT_REMAINING) == cTEXT_APPEARING_NOW) {
            checks.push_back({batch[i].chapter, batch[i].boss, true});
            // Raised before the text's own decrement, so the chapter cannot pass as complete with
            // its check pending. Two texts, the first needing a check: 2, up to 3, down to 2, then
            // 1 after the second text and 0 after the check.
            ++entry->second;
          }
        }
        --entry->second;
      }
      // The checks are older than anything still queued: they go first.
      queue_.insert(queue_.begin(), checks.begin(), checks.end());
    }
    changed_.notify_all();
  }
}

}  // namespace serindo
