#pragma once

// Brief retries of a step that fails only while another program holds what it
// needs: the clipboard that another program has open, a file that an
// antivirus scanner or a cloud sync client has open. Such holds last
// milliseconds; a step still refused after about a second is reported.
//
// Threads: any thread (the caller's thread sleeps between tries); no state.

#include <chrono>
#include <thread>

namespace serindo::platform {

enum class Attempt {
  kDone,    // the step succeeded
  kBusy,    // refused because something else holds it: worth another try
  kFailed,  // refused for good: no further try
};

struct RetryPolicy {
  // No try starts later than this after the first one.
  std::chrono::milliseconds budget{1000};
  std::chrono::milliseconds pause{50};
};

// Runs attempt() until it answers kDone or kFailed, or until it has answered
// kBusy and the budget is spent, sleeping `pause` between tries. Returns the
// last answer; `tries` (when given) receives the number of tries.
template <class Step>
Attempt retry_while_busy(Step&& attempt, RetryPolicy policy = {}, int* tries = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  int count = 0;
  Attempt answer = Attempt::kBusy;
  for (;;) {
    ++count;
    answer = attempt();
    if (answer != Attempt::kBusy) break;
    if (std::chrono::steady_clock::now() + policy.pause - start > policy.budget) break;
    std::this_thread::sleep_for(policy.pause);
  }
  if (tries) *tries = count;
  return answer;
}

}  // namespace serindo::platform
