#pragma once

// The one way onto a window's thread: every call that another thread, or a
// later turn of the main loop, is to run on the window's thread goes through
// the window's mailbox. The window owns it and hands it to its scan
// controller and its store thread.
//
// Three kinds of call go through it, each with the reason it is posted:
//   post               a call on its own (a box to show once the window is
//                      up, a display change seen on the watch's thread);
//   scan_calls         the scan worker's calls, in their order; each stands
//                      alone (GuiMailbox::Nested::kRunsNext);
//   store_completions  the store calls' outcomes, in their order; none ever
//                      runs inside another (GuiMailbox::Nested::kReturns).
// The drain rules are chosen in the constructor (window_mailbox.cpp).
//
// Free of the toolkit: the window supplies the queue, which hands a call to
// its main loop (CallAfter on the window). The toolkit drops a call still
// queued when the window is destroyed, and the window stops everything that
// posts (its scan, its store thread, its display watch) before it goes, so no
// call runs on a window that is gone.
//
// Threads: post, and the two queues' post, on any thread (the queue runs on
// the posting thread and must be safe there); the queues' drain, close and
// empty on the window's thread. Each queue guards itself (ui/gui_mailbox.h).

#include <functional>

#include "ui/gui_mailbox.h"

namespace serindo {

class WindowMailbox {
 public:
  using Call = std::function<void()>;
  // Hands a call to the window's main loop without waiting for it.
  using Queue = std::function<void(Call)>;

  explicit WindowMailbox(Queue queue);
  WindowMailbox(const WindowMailbox&) = delete;
  WindowMailbox& operator=(const WindowMailbox&) = delete;

  // Runs call on the window's thread when its main loop gets to it, apart
  // from the two queues below; dropped when the window goes first.
  void post(Call call);

  // The scan worker's calls: a call that shows a message box lets the next
  // ones run from its modal loop, each standing alone.
  GuiMailbox& scan_calls() { return m_scan_calls; }
  // The store calls' completions: a completion that shows a message box
  // holds the next ones back until it is dismissed, so their messages come
  // one after the other, in order.
  GuiMailbox& store_completions() { return m_store_completions; }

 private:
  const Queue m_queue;
  GuiMailbox m_scan_calls;
  GuiMailbox m_store_completions;
};

}  // namespace serindo
