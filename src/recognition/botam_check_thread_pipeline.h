#pragma once

// The scan worker's helpers for reading a chapter while the clicks go on: the
// scan's cancellation token and the recognition thread that sends each
// chapter's captures as batched requests.
//
// Threads: the worker thread creates both per scan, submits chapters and
// joins the recognition's sender threads before the scan ends. The senders
// only send images and store the answers; the worker logs and builds the
// records, in chapter and slot order, once a chapter is complete.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cloud/vision_client.h"
#include "platform/desktop.h"
#include "recognition/chap_boss.h"
#include "recognition/local_datetime.h"

namespace serindo {

// A scan ended by its cancellation token without an error of its own.
class ScanCancelled : public std::runtime_error {
 public:
  ScanCancelled() : std::runtime_error("the scan was cancelled") {}
};

// One scan's cancellation: checked before every click, after every wait and
// before every recognition request. Threads: any thread (mutex_ guards
// cancelled_).
class ScanToken {
 public:
  void cancel();
  bool cancelled() const;
  // Throws ScanCancelled once cancelled.
  void check() const;
  // Sleeps for d, or less when cancelled meanwhile (the caller checks next).
  void wait(std::chrono::milliseconds d) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool cancelled_ = false;
};

// What the text of a time zone becomes before it is judged: every
// white-space character removed (line breaks included), every "남음" removed.
std::string remove_whitespace(const std::string& text);
std::string erase_all(std::string text, const std::string& what);
// True for the bosses that get the blessed check: 티르, 토르, 오딘.
bool has_blessed_check(const std::string& boss_name);

// One boss of a chapter as captured after the chapter's wait, and what the
// recognition read of it.
struct BossRead {
  std::string boss_name;
  LocalDateTime capture_time{};           // when its text was captured: the record's reference time
  std::optional<platform::Rect> loc;      // where the clock icon was found
  std::vector<std::uint8_t> text_png;     // the time text, when the icon was found
  std::vector<std::uint8_t> blessed_png;  // the blessed check zone, for 티르/토르/오딘 with an icon
  // Set by a sender thread before the chapter is complete:
  std::optional<std::string> text;     // without white space; absent = no text annotation
  bool blessed_checked = false;        // the check zone was read (the text was 출현중)
  std::optional<std::string> blessed;  // its text without white space
};

// One entry of the chapter list in scan order: passed, or its bosses read.
struct ChapterRead {
  const ChapterEntry* entry = nullptr;  // in the scan's chapter list
  bool passed = false;
  std::vector<BossRead> bosses;
};

// The recognition of one scan: two sender threads, so that up to two requests
// are out at once (a chapter's captures need not wait for the previous
// chapter's answer; the client multiplexes them on one HTTP/2 connection or
// gives each an HTTP/1.1 connection of its own). Requests carry up to 16
// images: the oldest waiting first, so chapters queued while both requests
// are out go together with the next one. A blessed check (queued once its boss
// has read 출현중) rides with the next chapter's images, or goes alone once
// every chapter has been submitted: fewer requests, and no sender held by a
// single image when the next chapter arrives. Answers may come back in any order; each is
// stored in its boss's slot, and the worker joins the chapters in order.
class PipelinedRecognition {
 public:
  // Requests out at once, at most.
  static constexpr std::size_t kRequestsInFlight = 2;

  PipelinedRecognition(cloud::VisionClient& client, ScanToken& token);
  // Stops taking work and joins the senders (requests already out are awaited).
  ~PipelinedRecognition();
  PipelinedRecognition(const PipelinedRecognition&) = delete;
  PipelinedRecognition& operator=(const PipelinedRecognition&) = delete;

  // Queues the chapter's captures (worker thread). The chapter must stay
  // where it is until complete() says so or the recognition is stopped.
  void submit(ChapterRead& chapter);
  // True when every image of the chapter has been read (a passed chapter or
  // one without captures at once). After true the senders no longer touch
  // the chapter.
  bool complete(const ChapterRead& chapter);
  // Every chapter has been submitted (worker thread; wait_all says it too).
  void submitted_all();
  // Waits until every submitted chapter is complete. Rethrows the first
  // recognition error; throws ScanCancelled when the token was cancelled.
  void wait_all();
  // The first recognition error, which stopped the senders, if any.
  std::exception_ptr failure();
  // Ends the senders after the requests that are out (worker thread).
  void stop();

 private:
  struct Job {
    ChapterRead* chapter;
    std::size_t boss;
    bool blessed;  // the check zone, not the time text
  };
  void run();

  cloud::VisionClient& client_;
  ScanToken& token_;
  std::mutex mutex_;  // guards everything below and the answers in submitted chapters
  std::condition_variable changed_;
  std::deque<Job> queue_;
  std::vector<std::pair<const ChapterRead*, int>> outstanding_;  // chapter, images not yet read
  std::size_t queued_texts_ = 0;                                 // jobs in queue_ that are time texts
  bool submitted_all_ = false;
  std::exception_ptr failure_;  // the first request that failed
  bool stopping_ = false;
  std::vector<std::thread> senders_;  // last: started once everything above exists
};

}  // namespace serindo
