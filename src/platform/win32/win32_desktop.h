#pragma once

// The Win32 backend of the facility (platform/desktop.h).
//
// Threads: the desktop object holds no state of its own, and every verb is a
// plain Win32 call, so the GUI thread and the scan worker may use it at the
// same time. One caution comes from Windows itself: the queries and changes
// of a window that belongs to this process but to another thread (title,
// resize, move) are sent to that thread and wait until it pumps its messages;
// the game's windows belong to another process and never block that way.
// Showing, hiding, moving and sizing a window wait for the window's own
// thread; a window that does not answer within two seconds is reported as not
// responding (PlatformError) rather than stalling the caller. After its
// request, each window verb waits for the change as every backend does
// (platform/desktop.h: kSettleDeadline); on Windows the change has usually
// happened by the time the request returns.
//
// Which windows list_windows reports: the visible top-level windows
// (IsWindowVisible, minimized ones included, since a minimized game is still
// the user's game), in EnumWindows order, which is the z-order from the top.
//
// Geometry is the outer window rectangle (GetWindowRect): on Windows 10 and 11
// it includes the invisible resize border, and it is exactly the rectangle
// that SetWindowPos sets, so move(10, 10) reads back as left 10, top 10.
// A minimized window reports the rectangle Windows parks it at.
//
// Clicks are clicks of the primary button, the physical right one when the
// user has swapped the buttons.
//
// Captures and clicks are in physical screen pixels: prepare_process makes the
// process DPI-aware before anything measures. Both must lie within the
// virtual screen (the box around all monitors); anything else is a
// PlatformError, never a click or a capture somewhere else. screen_size() is
// the primary monitor's (SM_CXSCREEN, SM_CYSCREEN).

#include <cstdint>

#include "platform/desktop.h"

namespace serindo::platform::win32 {

// The SendInput flags of the primary mouse button. SendInput's buttons are
// the physical ones: with the buttons swapped for a left-handed user
// (GetSystemMetrics(SM_SWAPBUTTON), which has no failure value of its own:
// 0 is "not swapped"), Windows turns a physical left press into a right
// click, so a click of the primary button is a physical right press.
struct ButtonFlags {
  std::uint32_t down = 0;
  std::uint32_t up = 0;
};
ButtonFlags primary_button_flags(bool swapped);

// A reference to the window with this native handle. Throws WindowGoneError
// when there is no such window.
WindowPtr window_from_handle(std::uint64_t handle);

}  // namespace serindo::platform::win32
