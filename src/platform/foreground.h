#pragma once

// Bringing one of the program's own top-level windows back in front, at the
// end of a scan, when the game has been the foreground window and took the
// last (injected) input. Windows lets a process take the foreground only
// under the conditions SetForegroundWindow documents, and may refuse even
// then; the program then asks as it asks for the game (minimize and
// restore), and where that too leaves another window in front it flashes the
// window's taskbar button until the user comes to it (FlashWindowEx with
// FLASHW_ALL | FLASHW_TIMERNOFG). On X11 there are no such rules and the
// toolkit's raise serves: the backend has no front control there.
//
// Threads: GUI thread (the windows are the toolkit's).

#include <chrono>
#include <cstdint>
#include <memory>

namespace serindo::platform {

// The system's half, on one window given by its native handle. A stand-in
// replaces it in tests.
class OwnWindowFront {
 public:
  virtual ~OwnWindowFront() = default;
  // True when the window is the foreground window.
  virtual bool is_foreground(std::uint64_t window) = 0;
  // Asks for the foreground; false when the system refused it at once (it may
  // also accept and not do it: is_foreground tells).
  virtual bool set_foreground(std::uint64_t window) = 0;
  // Minimizes the window and restores it, which activates it where the
  // system lets it.
  virtual void minimize_and_restore(std::uint64_t window) = 0;
  // Flashes the window's caption and taskbar button until it is activated.
  virtual void flash(std::uint64_t window) = 0;
};

// The backend's front control; nullptr where the toolkit's raise serves.
std::unique_ptr<OwnWindowFront> own_window_front();

enum class FrontOutcome {
  kInFront,  // the window is the foreground window (it was, or now is)
  kFlashed,  // the system kept another window in front: the window flashes
};

// The rule: nothing when the window is in front; otherwise the foreground is
// asked for, then minimize and restore, each given `settle` to show (polled);
// when neither brought it, the flash.
FrontOutcome bring_own_window_forward(OwnWindowFront& system, std::uint64_t window,
                                      std::chrono::milliseconds settle = std::chrono::milliseconds(300));

}  // namespace serindo::platform
