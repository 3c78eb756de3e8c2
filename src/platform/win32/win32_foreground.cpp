// The program's own window in front on Windows. What each call answers, as
// Microsoft documents it:
// - GetForegroundWindow: the foreground window, or NULL while a window is
//   losing the activation; NULL counts as "not ours".
// - SetForegroundWindow: nonzero when the window was brought to the
//   foreground, zero when not (no GetLastError value is documented); Windows
//   may also flash the button instead while answering nonzero, so the result
//   is checked with GetForegroundWindow.
// - ShowWindow: the window's previous visibility, not a failure; a window of
//   another thread that hangs would block it, but this is our own window on
//   its own (the GUI) thread.
// - FlashWindowEx: whether the caption was drawn active before the call, not
//   a failure.
#include <windows.h>

#include "platform/foreground.h"

namespace serindo::platform {
namespace {

HWND hwnd_of(std::uint64_t window) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)); }

class Win32OwnWindowFront final : public OwnWindowFront {
 public:
  bool is_foreground(std::uint64_t window) override { return GetForegroundWindow() == hwnd_of(window); }

  bool set_foreground(std::uint64_t window) override { return SetForegroundWindow(hwnd_of(window)) != FALSE; }

  void minimize_and_restore(std::uint64_t window) override {
    ShowWindow(hwnd_of(window), SW_MINIMIZE);
    ShowWindow(hwnd_of(window), SW_RESTORE);
  }

  void flash(std::uint64_t window) override {
    FLASHWINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = hwnd_of(window);
    info.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    info.uCount = 0;
    info.dwTimeout = 0;  // the caret blink rate
    FlashWindowEx(&info);
  }
};

}  // namespace

std::unique_ptr<OwnWindowFront> own_window_front() { return std::make_unique<Win32OwnWindowFront>(); }

}  // namespace serindo::platform
