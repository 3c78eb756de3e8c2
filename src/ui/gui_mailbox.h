#pragma once

// Calls for the GUI thread: any thread posts a call, and the GUI thread runs
// the calls in the order they were posted, when a wake-up that the post queued
// arrives (drain) or when the window runs what is left before it goes
// (close). Free of the toolkit: the owner supplies the wake-up.
//
// The window's mailbox (ui/window_mailbox.h) holds two, the scan's calls and
// the store's completions; they differ only in what a drain does when it is
// called while one of its own calls runs, from the modal loop of a message
// box that the call shows (Nested).
//
// Threads: post on any thread (wake runs on the posting thread); drain, close
// and empty on the GUI thread. m_mutex guards m_calls and m_closed;
// m_draining belongs to the GUI thread.

#include <deque>
#include <functional>
#include <mutex>

namespace serindo {

class GuiMailbox {
 public:
  using Call = std::function<void()>;

  // A drain called while one of the mailbox's calls runs:
  enum class Nested {
    kRunsNext,  // runs the next calls, still in order: each call stands alone
    kReturns,   // returns at once, and the outer drain runs the rest: no call
                // ever runs inside another
  };

  // wake: called after each post that was taken; it queues a drain() to the
  // GUI thread without waiting for it. It may be empty (the owner drains).
  GuiMailbox(Nested nested, std::function<void()> wake);
  GuiMailbox(const GuiMailbox&) = delete;
  GuiMailbox& operator=(const GuiMailbox&) = delete;

  // Appends a call and wakes the GUI thread. Once the mailbox is closed the
  // call is dropped and nothing is woken: the window it was for is going.
  void post(Call call);

  // Runs the calls posted so far, oldest first; each is taken off before it
  // runs, so a call posted meanwhile runs in this drain too.
  void drain();

  // What a window does before it goes, once nothing will post for it any more
  // (its scan has ended, its store calls are done): takes no more calls, then
  // runs those that wait. Closing twice is closing once.
  void close();

  // True when no call waits.
  bool empty() const;

 private:
  const Nested m_nested;
  const std::function<void()> m_wake;
  mutable std::mutex m_mutex;
  std::deque<Call> m_calls;  // m_mutex
  bool m_closed = false;     // m_mutex
  bool m_draining = false;   // GUI thread only: a drain is on the stack
};

}  // namespace serindo
