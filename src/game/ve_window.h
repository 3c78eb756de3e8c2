#pragma once

// Game window access: the registry of the game client's windows, the choice
// and activation of one of them, window-relative to screen coordinates, and
// the clock icon search inside a screen region.

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop.h"

namespace serindo {

// One found game window. Built once per found window and never changed.
struct VeWindow {
  platform::WindowPtr gw_window;
  // The title exactly as reported, "- ", the native handle in decimal.
  std::string display;
};

// The game window registry. Position i is item i of the main window's game
// window chooser. It is emptied and refilled in place by reset_odin_windows,
// never replaced, so every holder of a reference sees the current entries.
//
// Threads: written only by reset_odin_windows on the GUI thread, which holds
// owlist_lock() for the whole refill; the GUI thread may read it without the
// lock (it is the only writer). Any other thread (the scan worker) reads it
// only under owlist_lock(), as check_odin_window does.
extern std::vector<VeWindow> owlist;
std::mutex& owlist_lock();

// Empties the registry and fills it with every top-level window of the
// desktop whose title, trimmed and lower-cased, is "odin", in enumeration
// order. Writes the debug line "<title>-<handle> : <width> x <height>" for
// each. Returns owlist.
std::vector<VeWindow>& reset_odin_windows(platform::Desktop& desktop);

// The registry entry at selection_index, brought to the front when asked:
//   (nullptr, false) at once when the index is -1 or outside the registry;
//   (window, true) at once when the window is already active;
//   with force_active: activates it (when the system refuses, or the window
//   has not come to the front by the facility's deadline, minimizes and
//   restores it instead), waits delay_time seconds, (window, true);
//   without: waits delay_time seconds, (window, false).
// Writes the debug line "<width> x <height>" once a window is taken. The
// registry lookup holds owlist_lock(); the waits do not. Blocks the calling
// thread for the waits. A gone window and failures of the minimize and
// restore reach the caller.
std::pair<platform::WindowPtr, bool> check_odin_window(int selection_index, bool force_active = true,
                                                       double delay_time = 0.1);

// Brings the window to the front: activates it, and when the system refuses
// (or the window has not come to the front by the facility's deadline)
// minimizes and restores it instead (the refusal logged at debug level). A
// gone window and failures of the minimize and restore reach the caller.
void activate_odin_window(platform::WindowRef& window);

// Window-relative point to screen point: (left + rx, top + ry), the window's
// left and top read at the call. Throws std::out_of_range when a sum does not
// fit a screen coordinate (an int); the same for the regions below.
platform::Point get_abs_position(const platform::WindowRef& window, int rx, int ry);

// Window-relative region to screen region: (left + x, top + y, width,
// height).
platform::Rect get_abs_region(const platform::WindowRef& window, const platform::Rect& region);

// The template's box (left, top, width, height) in screen pixels where it
// matches inside the desktop's screen region (grayscale, threshold 0.7), or
// absent when it matches nowhere. Other failures (capture, a template larger
// than the region) are thrown.
std::optional<platform::Rect> get_loc_on_region(platform::Desktop& desktop, const platform::Image& templ,
                                                const platform::Rect& region);

}  // namespace serindo
