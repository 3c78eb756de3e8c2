#pragma once

// Waiting for the store at start-up without looking hung: once an answer
// takes longer than a moment, a small window says that the program is
// connecting to the store, and stays drawn until the answer has come (the
// store repeats a request that fails for a reason that passes, for up to
// 15 s). Only the toolkit's drawing and layout events are handled while it
// waits; input and queued calls wait for the main loop, so nothing of the
// program runs in between.
//
// Threads: the GUI thread only.

#include <chrono>
#include <functional>
#include <future>
#include <utility>

namespace serindo {

// How long an answer may take before the window shows.
inline constexpr std::chrono::milliseconds kConnectingWindowAfter{400};

// Waits until answered(timeout) says the answer is there (it waits at most
// timeout itself), with the window shown once kConnectingWindowAfter passed.
void wait_showing_connecting(const std::function<bool(std::chrono::milliseconds)>& answered);

// The same for a future's value.
template <typename T>
T wait_showing_connecting(std::future<T> answer) {
  wait_showing_connecting(
      [&answer](std::chrono::milliseconds timeout) { return answer.wait_for(timeout) == std::future_status::ready; });
  return answer.get();
}

}  // namespace serindo
