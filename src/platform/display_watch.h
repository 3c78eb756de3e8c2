#pragma once

// Notice of display changes where the toolkit gives none. On X11 the toolkit
// does not report a change of the screen's size, so the program watches the
// X server itself; on Windows the toolkit reports display changes on its own
// and there is nothing to watch.
//
// Threads: the owner starts and stops the watch (the GUI thread in the
// program); `changed` runs on the watch's own thread.

#include <functional>
#include <memory>

namespace serindo::platform {

// A running watch; destroying it stops the watch and waits until `changed`
// can no longer be called.
class DisplayWatch {
 public:
  virtual ~DisplayWatch() = default;
};

// Calls `changed` once for every change of the screen's size or
// configuration that the system reports after this call. `changed` runs on
// the watch's own thread, never on the caller's; it must be thread-safe and
// must not destroy the watch. Returns nullptr where the toolkit reports
// display changes itself, or when the display cannot be watched.
std::unique_ptr<DisplayWatch> watch_display_changes(std::function<void()> changed);

}  // namespace serindo::platform
