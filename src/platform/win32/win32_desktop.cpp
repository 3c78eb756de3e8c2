// Window management and desktop automation on Windows.
#include <windows.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_text.h"

namespace serindo::platform {
namespace {

// "<what> failed: <system message> (error <code>)".
std::string system_failure(DWORD code, const std::string& what) {
  std::string text = what + " failed";
  std::string message = win32::system_message(code);
  if (!message.empty()) text += ": " + message;
  return text + " (error " + std::to_string(code) + ")";
}

// Throws for the calling thread's last error, read before anything else can
// change it.
[[noreturn]] void throw_last_error(const char* what) {
  DWORD code = GetLastError();
  throw PlatformError(system_failure(code, what));
}

// A failed call that reads or sends input: ERROR_ACCESS_DENIED is what
// GetCursorPos and SendInput answer while another desktop takes the input
// (the screen is locked, or another signed-in user's session is shown).
[[noreturn]] void throw_input_failure(const std::string& what) {
  DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED) throw InputDesktopError(system_failure(code, what));
  throw PlatformError(system_failure(code, what));
}

// How long a window may take to answer before it counts as not responding.
constexpr UINT kRespondMs = 2000;

std::string describe_window(HWND hwnd) { return "window " + std::to_string(reinterpret_cast<std::uintptr_t>(hwnd)); }

// One top-level window. Holds only the handle: every query asks Windows.
class Win32Window final : public WindowRef {
 public:
  explicit Win32Window(HWND hwnd) : hwnd_(hwnd) {}

  // GetWindowTextW reads the caption of another process's window directly,
  // but asks a window of this process by a message, which would wait for as
  // long as that window's thread is busy; such a window of another thread of
  // this process is read without a message.
  std::string title() const override {
    check_alive();
    DWORD process = 0;
    DWORD thread = GetWindowThreadProcessId(hwnd_, &process);
    if (process == GetCurrentProcessId() && thread != GetCurrentThreadId()) {
      std::wstring text(256, L'\0');
      for (;;) {
        int n = InternalGetWindowText(hwnd_, text.data(), static_cast<int>(text.size()));
        if (n < static_cast<int>(text.size()) - 1 || text.size() >= 32768) {
          if (n <= 0) check_alive();
          text.resize(n > 0 ? static_cast<size_t>(n) : 0);
          return win32::to_utf8(text);
        }
        text.resize(text.size() * 2);
      }
    }
    int length = GetWindowTextLengthW(hwnd_);
    if (length <= 0) {
      check_alive();
      return {};
    }
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int n = GetWindowTextW(hwnd_, text.data(), length + 1);
    if (n <= 0) check_alive();
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return win32::to_utf8(text);
  }

  std::uint64_t handle() const override { return reinterpret_cast<std::uintptr_t>(hwnd_); }

  // GetWindowThreadProcessId answers 0 for a handle that is not a window.
  std::uint32_t process_id() const override {
    DWORD process = 0;
    if (GetWindowThreadProcessId(hwnd_, &process) == 0) check_alive();
    return process;
  }

  int left() const override { return rect().left; }
  int top() const override { return rect().top; }
  int width() const override {
    RECT r = rect();
    return r.right - r.left;
  }
  int height() const override {
    RECT r = rect();
    return r.bottom - r.top;
  }

  bool is_active() const override {
    check_alive();
    return GetForegroundWindow() == hwnd_;
  }

  bool is_minimized() const override {
    check_alive();
    return IsIconic(hwnd_) != FALSE;
  }

  bool is_maximized() const override {
    check_alive();
    return IsZoomed(hwnd_) != FALSE;
  }

  void check_alive() const {
    if (!IsWindow(hwnd_)) throw WindowGoneError(describe_window(hwnd_) + " no longer exists");
  }

 protected:
  std::string describe() const override { return describe_window(hwnd_); }

  // A minimized window is restored first: brought to the front while still
  // minimized it would take no clicks. Windows refuses the foreground to a
  // process that did not receive the last input unless the rules allow it;
  // that refusal is reported, so the caller can fall back to minimize and
  // restore, which Windows lets through.
  void request_activate() override {
    check_alive();
    if (IsIconic(hwnd_)) {
      check_responding();
      ShowWindow(hwnd_, SW_RESTORE);
    }
    if (!SetForegroundWindow(hwnd_)) {
      check_alive();
      throw PlatformError("SetForegroundWindow refused to bring " + describe_window(hwnd_) + " to the front");
    }
    // The foreground window already, it may still lie under a window that
    // was shown over it without taking the input: raised above every window
    // that is not always on top. Posted to the window's thread when that is
    // another one (SWP_ASYNCWINDOWPOS), so a busy game does not hold the
    // caller; its failure is left to the caller's check of what lies in front.
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  }

  void request_minimize() override {
    check_responding();
    ShowWindow(hwnd_, SW_MINIMIZE);
  }

  // SW_RESTORE ends a minimized and a maximized state alike.
  void request_restore() override {
    check_responding();
    ShowWindow(hwnd_, SW_RESTORE);
  }

  void request_resize(int width, int height) override {
    check_alive();
    if (width <= 0 || height <= 0)
      throw PlatformError("cannot resize " + describe_window(hwnd_) + " to " + std::to_string(width) + " x " +
                          std::to_string(height));
    check_responding();
    if (!SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
      fail("SetWindowPos");
    // SetWindowPos returns once the window's thread has handled the change
    // (it is sent, not posted), and the window has had its say through
    // WM_GETMINMAXINFO and WM_WINDOWPOSCHANGING: a size other than the one
    // asked for is the window's refusal, and waiting would not change it.
    RECT r = rect();
    if (r.right - r.left != width || r.bottom - r.top != height)
      throw PlatformError(describe_window(hwnd_) + " refused the size " + std::to_string(width) + " x " +
                          std::to_string(height) + ": it stays " + std::to_string(r.right - r.left) + " x " +
                          std::to_string(r.bottom - r.top));
  }

  void request_move(int left, int top) override {
    check_responding();
    if (!SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
      fail("SetWindowPos");
  }

  // Showing, hiding, moving and sizing wait until the window's own thread has
  // handled the change. A window that does not answer a null message within
  // kRespondMs (a game busy loading, a hung program) is reported instead of
  // stalling the caller, the GUI thread included, for as long as it hangs.
  void check_responding() const {
    check_alive();
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(hwnd_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kRespondMs, &ignored)) {
      check_alive();
      throw PlatformError(describe_window(hwnd_) + " is not responding");
    }
  }

 private:
  RECT rect() const {
    check_alive();
    RECT r{};
    if (!GetWindowRect(hwnd_, &r)) fail("GetWindowRect");
    return r;
  }

  // A call that failed because the window went away meanwhile is a gone
  // window, not a system failure.
  [[noreturn]] void fail(const std::string& call) const {
    DWORD code = GetLastError();
    check_alive();
    throw PlatformError(system_failure(code, call + " on " + describe_window(hwnd_)));
  }

  HWND hwnd_;
};

BOOL CALLBACK collect_window(HWND hwnd, LPARAM param) {
  if (IsWindowVisible(hwnd)) reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  return TRUE;
}

// The screen device context and a bitmap of the region's size, released in
// reverse order whatever happens, a failure half-way through included.
class ScreenCopy {
 public:
  ScreenCopy(int width, int height) {
    screen_ = GetDC(nullptr);
    if (!screen_) fail("GetDC of the screen");
    memory_ = CreateCompatibleDC(screen_);
    if (!memory_) fail("CreateCompatibleDC");
    bitmap_ = CreateCompatibleBitmap(screen_, width, height);
    if (!bitmap_) fail("CreateCompatibleBitmap");
    previous_ = SelectObject(memory_, bitmap_);
  }
  ~ScreenCopy() { release(); }
  ScreenCopy(const ScreenCopy&) = delete;
  ScreenCopy& operator=(const ScreenCopy&) = delete;

  HDC screen_ = nullptr;
  HDC memory_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;

 private:
  [[noreturn]] void fail(const char* what) {
    DWORD code = GetLastError();
    release();
    throw PlatformError(system_failure(code, what));
  }
  void release() {
    if (previous_) SelectObject(memory_, previous_);
    if (bitmap_) DeleteObject(bitmap_);
    if (memory_) DeleteDC(memory_);
    if (screen_) ReleaseDC(nullptr, screen_);
    previous_ = nullptr;
    bitmap_ = nullptr;
    memory_ = nullptr;
    screen_ = nullptr;
  }
};

// The box around all monitors, in physical pixels.
Rect virtual_screen() {
  Rect r{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN),
         GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  if (r.width <= 0 || r.height <= 0) throw PlatformError("the screen has no size");
  return r;
}

class Win32Desktop final : public Desktop {
 public:
  std::vector<WindowPtr> list_windows() override {
    std::vector<HWND> handles;
    if (!EnumWindows(collect_window, reinterpret_cast<LPARAM>(&handles))) throw_last_error("EnumWindows");
    std::vector<WindowPtr> windows;
    windows.reserve(handles.size());
    for (HWND hwnd : handles) windows.push_back(std::make_shared<Win32Window>(hwnd));
    return windows;
  }

  // The primary monitor, in physical pixels (the process is DPI-aware).
  Size screen_size() override { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

  Point pointer_position() override {
    POINT p{};
    if (!GetCursorPos(&p)) throw_input_failure("GetCursorPos");
    return {p.x, p.y};
  }

  // NULL while activation passes from one window to another.
  WindowPtr foreground_window() override {
    HWND hwnd = GetForegroundWindow();
    if (!hwnd) return nullptr;
    return std::make_shared<Win32Window>(hwnd);
  }

  // WindowFromPoint names the deepest window there (a child control
  // perhaps), passing over hidden and disabled ones; its root is the
  // top-level window. NULL from either: nothing there, or the window went
  // away between the two calls.
  WindowPtr window_at(Point point) override {
    HWND hit = WindowFromPoint(POINT{point.x, point.y});
    if (!hit) return nullptr;
    HWND root = GetAncestor(hit, GA_ROOT);
    if (!root) return nullptr;
    return std::make_shared<Win32Window>(root);
  }

 protected:
  // Clicks and captures address the virtual screen (the box around all
  // monitors), in physical pixels.
  Rect screen_bounds() override { return virtual_screen(); }

  // One SendInput call carries the move and both buttons, so the user's own
  // mouse cannot slip in between. Absolute coordinates are normalised over
  // the virtual screen (all monitors): 0 is its left edge and 65536 its right
  // edge; each point is aimed at its own pixel, rounding up so that the
  // system's scaling back lands on it exactly. The buttons are the primary
  // one's, read at each click (win32::primary_button_flags).
  void send_click(int x, int y) override {
    Rect screen = virtual_screen();
    int vx = screen.left, vy = screen.top, vw = screen.width, vh = screen.height;
    auto normalise = [](int offset, int extent) -> LONG {
      return static_cast<LONG>((static_cast<long long>(offset) * 65536 + extent - 1) / extent);
    };
    INPUT inputs[3] = {};
    for (INPUT& input : inputs) {
      input.type = INPUT_MOUSE;
      input.mi.dx = normalise(x - vx, vw);
      input.mi.dy = normalise(y - vy, vh);
    }
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    const win32::ButtonFlags button = win32::primary_button_flags(GetSystemMetrics(SM_SWAPBUTTON) != 0);
    inputs[1].mi.dwFlags = button.down | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    inputs[2].mi.dwFlags = button.up | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    if (SendInput(3, inputs, sizeof(INPUT)) != 3)
      throw_input_failure("SendInput of a click at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
  }

  // Parts of the virtual screen that no monitor shows come back black. A
  // plain SRCCOPY: the compositor hands over every window, layered ones
  // included, and CAPTUREBLT would hide and show the cursor on every
  // capture, which the user sees as flicker throughout a scan.
  Image grab(const Rect& region) override {
    ScreenCopy copy(region.width, region.height);
    if (!BitBlt(copy.memory_, 0, 0, region.width, region.height, copy.screen_, region.left, region.top, SRCCOPY))
      throw_last_error("BitBlt of the screen");

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = region.width;
    info.bmiHeader.biHeight = -region.height;  // negative: rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    Image image;
    image.width = region.width;
    image.height = region.height;
    image.bgra.resize(static_cast<size_t>(region.width) * static_cast<size_t>(region.height) * 4);
    // The bitmap must not be selected into a device context while its bits are read.
    SelectObject(copy.memory_, copy.previous_);
    copy.previous_ = nullptr;
    int rows = GetDIBits(copy.memory_, copy.bitmap_, 0, static_cast<UINT>(region.height), image.bgra.data(), &info,
                         DIB_RGB_COLORS);
    if (rows != region.height) throw_last_error("GetDIBits of the captured screen");
    for (size_t i = 3; i < image.bgra.size(); i += 4) image.bgra[i] = 255;
    return image;
  }
};

}  // namespace

win32::ButtonFlags win32::primary_button_flags(bool swapped) {
  if (swapped) return {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP};
  return {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
}

WindowPtr win32::window_from_handle(std::uint64_t handle) {
  auto window = std::make_shared<Win32Window>(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle)));
  window->check_alive();
  return window;
}

Desktop& desktop() {
  static Win32Desktop instance;
  return instance;
}

}  // namespace serindo::platform
