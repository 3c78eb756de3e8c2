// The Win32 backend against real windows of this process, on a desktop of
// its own (Wine on a private virtual display, or a Windows session).
//
// Environment: SERINDO_EXPECT_DPI is the density the desktop is set up with
// (the LogPixels of the Wine prefix); 96 when unset.
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "platform/probes.h"
#include "platform/scale_factor.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_text.h"

using namespace serindo::platform;
using serindo::platform::win32::to_utf8;
using serindo::platform::win32::to_wide;

namespace {

// What the test window saw, written by its window procedure on the test thread.
struct Seen {
  // Tests assign an empty Seen before a click they want to count, which also sets fixed back to
  // zero.
  std::vector<POINT> downs;  // client points of WM_LBUTTONDOWN
  int ups = 0;
  // The switch is cx > 0: {400, 300} pins the window to that size and {} lets it go.
  SIZE fixed{};  // when set, the window keeps this size as a fixed-size window does
};

// The colour the test window paints at client pixel (x, y): every pixel differs
// from its neighbours, so a shifted or scaled capture cannot match.
COLORREF pattern_at(int x, int y) { return RGB((x * 3) & 255, (y * 5) & 255, ((x ^ y) * 7) & 255); }

// Finds its Seen through the window's user data. That is null for messages sent during creation
// and for windows that never set it, so the cases that record something test the pointer first.
LRESULT CALLBACK test_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* seen = reinterpret_cast<Seen*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_LBUTTONDOWN:
      // LOWORD and HIWORD are unsigned. The cast to short brings back negative coordinates: 0xFFFF
      // becomes -1 instead of 65535.
      if (seen) seen->downs.push_back({static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))});
      return 0;
    case WM_LBUTTONUP:
      if (seen) ++seen->ups;
      return 0;
    case WM_WINDOWPOSCHANGING:
      if (seen && seen->fixed.cx > 0) {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
        // This message arrives before the change is applied, so rewriting cx and cy replaces the
        // requested size. With SWP_NOSIZE set the size fields are ignored, and a plain move is
        // left as it is.
        if (!(pos->flags & SWP_NOSIZE)) pos->cx = seen->fixed.cx, pos->cy = seen->fixed.cy;
      }
      break;
    case WM_ERASEBKGND:
      // A nonzero answer says the background is done, so nothing but the pattern is drawn in the
      // client area.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint also validates the update region, so it runs for an empty client area too;
      // otherwise WM_PAINT would keep coming.
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      int w = client.right, h = client.bottom;
      if (w > 0 && h > 0) {
        std::vector<std::uint32_t> pixels(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            COLORREF c = pattern_at(x, y);
            // A COLORREF keeps red in the low byte, while a 32-bit DIB pixel keeps blue there, so
            // the channels are put together again. Pixel (1, 0) is RGB(3, 0, 7) and is stored as
            // 0x00030007.
            pixels[static_cast<size_t>(y) * w + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
          }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height makes the bitmap top-down, so row 0 of pixels is the top row on the
        // screen. A positive one would turn the pattern upside down.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, h, pixels.data(), &info, DIB_RGB_COLORS);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

const wchar_t* window_class() {
  // The static initialiser registers the class once per process, even when windows are created
  // from two threads. Registering the same name again would fail.
  static const wchar_t* name = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = test_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = L"SerindoPlatformTest";
    RegisterClassW(&wc);
    return L"SerindoPlatformTest";
  }();
  return name;
}

// Runs this thread's messages until done() or the time is up; true when done.
bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000) {
  ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // The condition is tested after the queue is emptied and before the clock, so an event handled
    // in the last round still counts as done.
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    // Sleeps until a message arrives, but for 10 ms at most, so a condition that changes without a
    // message is noticed as well.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void pump_for(int ms) {
  // The condition never holds, so this handles messages for the whole time instead of returning
  // when the queue is empty.
  pump_until([] { return false; }, ms);
}

// A visible top-level window of this thread, destroyed with the object.
class TestWindow {
 public:
  // The RECT holds edges, not a size: the default {100, 100, 500, 400} makes an outer frame of 400
  // x 300 at (100, 100).
  explicit TestWindow(const std::string& title, bool visible = true, RECT at = {100, 100, 500, 400}) {
    hwnd_ = CreateWindowExW(0, window_class(), to_wide(title).c_str(), WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0),
                            at.left, at.top, at.right - at.left, at.bottom - at.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    if (hwnd_) {
      // Set only once the window exists, so messages sent by CreateWindowExW itself are not
      // recorded. The pointer refers to a member, which ties the window to this object's address.
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&seen_));
      if (visible) UpdateWindow(hwnd_);
      pump_for(50);
    }
  }
  ~TestWindow() {
    // The window may already have been destroyed by other means, and only a live handle is passed
    // on.
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    pump_for(20);
  }
  // A copy would destroy the same window twice, and the user data would still point at the first
  // object's seen_.
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  std::uint64_t handle() const { return reinterpret_cast<std::uintptr_t>(hwnd_); }
  Seen& seen() { return seen_; }
  WindowPtr ref() const { return win32::window_from_handle(handle()); }
  POINT client_to_screen(POINT p) const {
    ClientToScreen(hwnd_, &p);
    return p;
  }
  SIZE client_size() const {
    RECT r;
    GetClientRect(hwnd_, &r);
    // The left and top of a client rectangle are always 0, so right and bottom are its width and
    // height.
    return {r.right, r.bottom};
  }

 private:
  HWND hwnd_ = nullptr;
  Seen seen_;
};

// Compares handles because several windows may share the title "odin". Returns null when the
// window is not listed.
WindowPtr find_listed(std::uint64_t handle) {
  for (auto& w : desktop().list_windows())
    if (w->handle() == handle) return w;
  return nullptr;
}

int expected_dpi() {
  const char* text = std::getenv("SERINDO_EXPECT_DPI");
  // An empty variable counts as unset. Text that is not a number becomes 0, which fails the
  // comparison with the measured density.
  return text && *text ? std::atoi(text) : 96;
}

}  // namespace

TEST(Text, ConvertsBetweenUtf8AndUtf16) {
  const std::string korean = "오딘세린도-OCR";
  EXPECT_EQ(to_wide(korean), L"\uC624\uB518\uC138\uB9B0\uB3C4-OCR");
  EXPECT_EQ(to_utf8(to_wide(korean)), korean);
  // An unpaired surrogate has no UTF-8 form, so U+FFFD takes its place instead of the conversion
  // failing.
  EXPECT_EQ(to_utf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");  // lone surrogate
  EXPECT_EQ(to_utf8(L""), "");
}

TEST(Windows, ListsVisibleWindowsWithTheirTitlesAsReported) {
  struct Case {
    std::string title;
  };
  // The blanks around " Odin  " must survive, and the untitled window must be listed too.
  const std::vector<Case> cases = {{"odin"}, {" Odin  "}, {"오딘세린도-OCR"}, {""}};
  for (const auto& c : cases) {
    SCOPED_TRACE("title '" + c.title + "'");
    TestWindow window(c.title);
    ASSERT_TRUE(window.hwnd());
    WindowPtr found = find_listed(window.handle());
    ASSERT_TRUE(found) << "the window is not in the enumeration";
    EXPECT_EQ(found->title(), c.title);
    EXPECT_EQ(found->handle(), window.handle());
  }
}

TEST(Windows, LeavesHiddenWindowsOutAndFollowsTheZOrder) {
  TestWindow hidden("odin", false);
  TestWindow lower("odin");
  TestWindow upper("odin");
  // The z-order is set explicitly here and not left to the order in which the windows were
  // created.
  SetWindowPos(upper.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  pump_for(50);
  int upper_at = -1, lower_at = -1, i = 0;
  for (auto& w : desktop().list_windows()) {
    EXPECT_NE(w->handle(), hidden.handle());
    if (w->handle() == upper.handle()) upper_at = i;
    if (w->handle() == lower.handle()) lower_at = i;
    ++i;
  }
  // Both must have been found first: an upper_at still at -1 would satisfy the comparison below
  // without proving anything.
  ASSERT_GE(upper_at, 0);
  ASSERT_GE(lower_at, 0);
  EXPECT_LT(upper_at, lower_at);
}

TEST(Windows, ResizesAndMovesTheOuterFrame) {
  TestWindow window("odin");
  WindowPtr w = window.ref();
  struct Case {
    int left, top, width, height;
  };
  // The last case puts the left edge at -20, so a window partly off the screen has to be accepted
  // and reported with its negative coordinate.
  for (Case c : {Case{10, 10, 640, 480}, Case{37, 52, 401, 299}, Case{-20, 5, 300, 200}}) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    w->resize(c.width, c.height);
    w->move(c.left, c.top);
    pump_for(30);
    EXPECT_EQ(w->width(), c.width);
    EXPECT_EQ(w->height(), c.height);
    EXPECT_EQ(w->left(), c.left);
    EXPECT_EQ(w->top(), c.top);
    // The client area lies inside the reported frame.
    POINT origin = window.client_to_screen({0, 0});
    SIZE client = window.client_size();
    EXPECT_GE(origin.x, c.left);
    EXPECT_GE(origin.y, c.top);
    EXPECT_LE(origin.x + client.cx, c.left + c.width);
    EXPECT_LE(origin.y + client.cy, c.top + c.height);
  }
  // Zero and negative sizes are refused with an error, not passed over in silence.
  EXPECT_THROW(w->resize(0, 100), PlatformError);
  EXPECT_THROW(w->resize(100, -1), PlatformError);
}

TEST(Windows, AFixedSizeWindowRefusesAnotherSizeAtOnceAndAMaximizedOneIsRestored) {
  TestWindow window("odin", true, {100, 100, 500, 400});
  WindowPtr w = window.ref();
  // From here on the window procedure turns any requested size into 400 x 300, so the request
  // below cannot succeed.
  window.seen().fixed = {400, 300};
  try {
    w->resize(640, 480);
    ADD_FAILURE() << "the fixed window took another size";
  } catch (const PlatformError& e) {
    // Refused by what SetWindowPos left, not at the verbs' deadline.
    EXPECT_NE(std::string(e.what()).find("refused the size 640 x 480: it stays 400 x 300"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(w->width(), 400);
  // The pin has to go before the window is maximized, or the window procedure would hold the
  // maximized frame at 400 x 300 as well.
  window.seen().fixed = {};

  ShowWindow(window.hwnd(), SW_MAXIMIZE);
  pump_for(30);
  EXPECT_TRUE(w->is_maximized());
  w->restore();
  pump_for(30);
  EXPECT_FALSE(w->is_maximized());
  // Restoring returns to the normal size from before maximizing, which is the 400 x 300 left by
  // the refused resize.
  EXPECT_EQ(w->width(), 400);
  EXPECT_EQ(w->height(), 300);
}

TEST(Windows, ActivatesMinimizesAndRestores) {
  TestWindow first("odin", true, {50, 50, 450, 350});
  TestWindow second("odin", true, {500, 50, 900, 350});
  WindowPtr a = first.ref(), b = second.ref();

  a->activate();
  pump_for(30);
  EXPECT_TRUE(a->is_active());
  EXPECT_FALSE(b->is_active());
  b->activate();
  pump_for(30);
  EXPECT_TRUE(b->is_active());
  EXPECT_FALSE(a->is_active());

  // Taken while the window is in its normal state, because a minimized window does not report its
  // normal frame.
  Rect before{a->left(), a->top(), a->width(), a->height()};
  a->minimize();
  pump_for(30);
  EXPECT_TRUE(IsIconic(first.hwnd()));
  a->restore();
  pump_for(30);
  EXPECT_FALSE(IsIconic(first.hwnd()));
  // Minimizing and restoring must bring back the exact place and size, not just make the window
  // visible.
  EXPECT_EQ((Rect{a->left(), a->top(), a->width(), a->height()}), before);

  // Activating a minimized window brings it back, not just its taskbar entry.
  a->minimize();
  pump_for(30);
  a->activate();
  pump_for(30);
  EXPECT_FALSE(IsIconic(first.hwnd()));
  EXPECT_TRUE(a->is_active());
}

// What a click would reach and which window takes the input, as the scan
// asks before each click: the activated window is in front and on top where
// windows overlap, also over one shown there without taking the input; a
// child control answers as its top-level window; an always-on-top window
// stays over an activated one.
TEST(Windows, TheWindowInFrontAndTheWindowUnderAPointFollowTheActivation) {
  TestWindow first("odin", true, {50, 50, 450, 350});
  TestWindow second("other", true, {250, 100, 650, 400});
  WindowPtr a = first.ref(), b = second.ref();
  auto handle_at = [](POINT p) -> std::uint64_t {
    WindowPtr w = desktop().window_at({p.x, p.y});
    return w ? w->handle() : 0;
  };
  auto front = [] {
    WindowPtr w = desktop().foreground_window();
    return w ? w->handle() : 0;
  };
  const POINT overlap{350, 200};
  for (const WindowPtr& w : {a, b, a}) {
    w->activate();
    pump_for(30);
    EXPECT_EQ(front(), w->handle());
    EXPECT_EQ(handle_at(overlap), w->handle());
  }

  // A child control of the game: the click reaches the game.
  HWND button = CreateWindowExW(0, L"BUTTON", L"child", WS_CHILD | WS_VISIBLE, 10, 10, 80, 30, first.hwnd(), nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(button);
  pump_for(30);
  EXPECT_EQ(handle_at(first.client_to_screen({20, 20})), a->handle());

  // Shown over the game without taking the input: the game stays in front
  // but lies under it, until it is activated again.
  TestWindow notice("notice", false, {300, 150, 500, 300});
  ShowWindow(notice.hwnd(), SW_SHOWNOACTIVATE);
  pump_for(50);
  EXPECT_EQ(front(), a->handle());
  EXPECT_EQ(handle_at(overlap), notice.handle());
  a->activate();
  pump_for(50);
  EXPECT_EQ(handle_at(overlap), a->handle());

  // Always on top: activating the game does not put it above.
  SetWindowPos(notice.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  pump_for(50);
  a->activate();
  pump_for(50);
  EXPECT_EQ(front(), a->handle());
  EXPECT_EQ(handle_at(overlap), notice.handle());
}

TEST(Pointer, ClickArrivesAtTheClientPointBelowIt) {
  int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
  // Near the top-left and the bottom-right of the screen, where rounding of
  // the normalised coordinates shows most.
  const std::vector<POINT> window_corners = {{10, 10}, {screen_w - 330, screen_h - 260}};
  for (POINT corner : window_corners) {
    TestWindow window("odin", true, {corner.x, corner.y, corner.x + 320, corner.y + 250});
    window.ref()->activate();
    pump_for(30);
    SIZE client = window.client_size();
    // The first and last client pixels are included because an error of a single pixel there would
    // land on the frame and no client click would arrive.
    const std::vector<POINT> targets = {{0, 0}, {1, 1}, {123, 77}, {client.cx - 1, client.cy - 1}};
    for (POINT target : targets) {
      SCOPED_TRACE("window at " + std::to_string(corner.x) + "," + std::to_string(corner.y) + ", client point " +
                   std::to_string(target.x) + "," + std::to_string(target.y));
      // Moves the pointer off the target so that the click has to move it there. (5, 5) also keeps
      // clear of (0, 0), where a click is refused.
      SetCursorPos(5, 5);
      // Without this reset the ups left by the previous target would end the wait below at once.
      window.seen() = {};
      POINT at = window.client_to_screen(target);
      desktop().click(at.x, at.y);
      // Waits for the release, which follows the press, so downs is complete when it is counted.
      ASSERT_TRUE(pump_until([&] { return window.seen().ups > 0; })) << "no click arrived";
      ASSERT_EQ(window.seen().downs.size(), 1u);
      EXPECT_EQ(window.seen().downs[0].x, target.x);
      EXPECT_EQ(window.seen().downs[0].y, target.y);
      EXPECT_EQ(desktop().pointer_position(), (Point{at.x, at.y}));
    }
  }
}

// The mouse buttons as the system receives them, before any swap: a
// low-level hook sees the physical buttons that SendInput names.
static std::vector<WPARAM> hooked_buttons;

static LRESULT CALLBACK record_button(int code, WPARAM message, LPARAM info) {
  // Moves are left out because a click also moves the pointer, and their number is of no interest.
  // Codes other than HC_ACTION carry no mouse event to record.
  if (code == HC_ACTION && message != WM_MOUSEMOVE) hooked_buttons.push_back(message);
  // Each event is passed on, or the click would not reach the window or other hooks.
  return CallNextHookEx(nullptr, code, message, info);
}

// The hook for the object's life; it runs while this thread pumps messages.
class ButtonHook {
 public:
  // A low-level hook calls back on the thread that installed it while that thread handles
  // messages. The vector therefore needs no lock, but a test has to pump before it looks at it.
  ButtonHook() : hook(SetWindowsHookExW(WH_MOUSE_LL, record_button, GetModuleHandleW(nullptr), 0)) {
    hooked_buttons.clear();
  }
  ~ButtonHook() {
    if (hook) UnhookWindowsHookEx(hook);
  }
  // Null when the hook could not be installed, which a test has to check before it relies on the
  // recorded buttons.
  HHOOK hook;
};

// Swaps the buttons for this session, as a left-handed user's mouse settings
// do, and swaps them back at the end.
class SwappedButtons {
 public:
  // The final 0 changes the setting for the running session without writing it to the user
  // profile.
  SwappedButtons() { ok = SystemParametersInfoW(SPI_SETMOUSEBUTTONSWAP, TRUE, nullptr, 0) != FALSE; }
  // Runs even when a failed assertion leaves the test early, so later tests do not meet swapped
  // buttons.
  ~SwappedButtons() { SystemParametersInfoW(SPI_SETMOUSEBUTTONSWAP, FALSE, nullptr, 0); }
  bool ok = false;
};

TEST(Pointer, AClickPressesThePrimaryButtonAlsoWhenTheButtonsAreSwapped) {
  TestWindow window("odin", true, {10, 10, 330, 260});
  window.ref()->activate();
  pump_for(30);
  ButtonHook hook;
  ASSERT_TRUE(hook.hook);
  std::vector<WPARAM>& buttons = hooked_buttons;
  POINT at = window.client_to_screen({40, 40});
  {
    // The inner scope ends the swap before the second half of the test, which expects the left
    // button again.
    SwappedButtons swapped;
    ASSERT_TRUE(swapped.ok);
    // Checks that the swap is in force; otherwise the expectation of a right button below would be
    // about the wrong state.
    ASSERT_NE(GetSystemMetrics(SM_SWAPBUTTON), 0);
    desktop().click(at.x, at.y);
    // The result is not looked at: after a timeout the comparison below fails and shows which
    // buttons did arrive.
    pump_until([&] { return buttons.size() >= 2; });
    // Windows delivers a physical right press as the primary click here;
    // Wine 8 does not swap injected buttons, so the window's message is not
    // looked at.
    EXPECT_EQ(buttons, (std::vector<WPARAM>{WM_RBUTTONDOWN, WM_RBUTTONUP}));
  }
  ASSERT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0);
  // Both records are emptied, so what follows counts the second click alone.
  buttons.clear();
  window.seen() = {};
  desktop().click(at.x, at.y);
  pump_until([&] { return buttons.size() >= 2 && window.seen().ups > 0; });
  EXPECT_EQ(buttons, (std::vector<WPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(window.seen().downs.size(), 1u);

  // Checks the choice of flags directly, for both settings, without sending any input.
  EXPECT_EQ(win32::primary_button_flags(false).down, static_cast<std::uint32_t>(MOUSEEVENTF_LEFTDOWN));
  EXPECT_EQ(win32::primary_button_flags(false).up, static_cast<std::uint32_t>(MOUSEEVENTF_LEFTUP));
  EXPECT_EQ(win32::primary_button_flags(true).down, static_cast<std::uint32_t>(MOUSEEVENTF_RIGHTDOWN));
  EXPECT_EQ(win32::primary_button_flags(true).up, static_cast<std::uint32_t>(MOUSEEVENTF_RIGHTUP));
}

TEST(Pointer, ClickIsRefusedWhileThePointerIsInTheTopLeftCorner) {
  TestWindow window("odin", true, {10, 10, 330, 260});
  window.ref()->activate();
  pump_for(30);
  POINT at = window.client_to_screen({40, 40});
  ASSERT_TRUE(SetCursorPos(0, 0));
  EXPECT_EQ(desktop().pointer_position(), (Point{0, 0}));
  EXPECT_THROW(desktop().click(at.x, at.y), PointerAbortError);
  // Gives a click that was sent in spite of the error time to arrive, so the empty record below
  // means something.
  pump_for(200);
  EXPECT_TRUE(window.seen().downs.empty());
  EXPECT_EQ(window.seen().ups, 0);
  // The refused click must leave the pointer where it was, since its place in the corner is what
  // causes the refusal.
  EXPECT_EQ(desktop().pointer_position(), (Point{0, 0}));

  // One pixel away from the corner is not the corner.
  ASSERT_TRUE(SetCursorPos(1, 0));
  EXPECT_NO_THROW(desktop().click(at.x, at.y));
  EXPECT_TRUE(pump_until([&] { return window.seen().ups > 0; }));
}

TEST(Screen, CaptureMatchesThePaintedPattern) {
  TestWindow window("odin", true, {60, 40, 460, 340});
  window.ref()->activate();
  // Marks the whole client area as outdated so that UpdateWindow sends WM_PAINT right away. The
  // pumping afterwards leaves time for the pixels to reach the screen.
  InvalidateRect(window.hwnd(), nullptr, FALSE);
  UpdateWindow(window.hwnd());
  pump_for(100);
  POINT origin = window.client_to_screen({0, 0});
  SIZE client = window.client_size();
  struct Case {
    int x, y, width, height;  // client coordinates
  };
  // The whole client area, a single pixel and an inner strip: the last two start away from the
  // client origin, so an ignored offset shows up as wrong colours.
  for (Case c : {Case{0, 0, static_cast<int>(client.cx), static_cast<int>(client.cy)}, Case{17, 23, 1, 1},
                 Case{100, 50, 223, 29}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    Image image = desktop().capture({origin.x + c.x, origin.y + c.y, c.width, c.height});
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    ASSERT_EQ(image.bgra.size(), static_cast<size_t>(c.width) * c.height * 4);
    int mismatches = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const std::uint8_t* p = &image.bgra[(static_cast<size_t>(y) * c.width + x) * 4];
        // The pattern is defined in client coordinates, so the offset of the region is added. For
        // the region at (17, 23) its first pixel must be RGB(51, 115, 42), where 42 is (17 ^ 23) *
        // 7.
        COLORREF want = pattern_at(c.x + x, c.y + y);
        // The bytes are in the order blue, green, red, alpha, and alpha has to be 255.
        if (p[0] != GetBValue(want) || p[1] != GetGValue(want) || p[2] != GetRValue(want) || p[3] != 255) {
          // Only the first three wrong pixels are described; the rest are counted, so a shifted
          // capture does not flood the output.
          if (++mismatches <= 3)
            ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[2]) << "/" << int(p[1]) << "/" << int(p[0])
                          << ", painted " << int(GetRValue(want)) << "/" << int(GetGValue(want)) << "/"
                          << int(GetBValue(want));
        }
      }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(Screen, SizeIsThePrimaryMonitors) {
  MONITORINFO info{};
  // GetMonitorInfoW fails unless the structure's size is filled in beforehand.
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info));
  ASSERT_TRUE(info.dwFlags & MONITORINFOF_PRIMARY);
  EXPECT_EQ(desktop().screen_size(),
            (Size{info.rcMonitor.right - info.rcMonitor.left, info.rcMonitor.bottom - info.rcMonitor.top}));
}

TEST(Screen, CaptureRejectsRegionsThatAreEmptyOrNotOnTheScreen) {
  // The bounds are those of the virtual screen, which spans all monitors, and not the primary
  // monitor's size.
  int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // The cases at w - 19 and h - 19 reach just one pixel too far: w - 19 + 20 = w + 1. In the last
  // one 2147483000 + 1000 exceeds the largest 32-bit int, so a right edge computed in int would
  // overflow.
  const std::vector<Rect> bad = {{0, 0, 0, 10},       {0, 0, 10, 0},          {0, 0, -5, 10},
                                 {-1, 0, 20, 20},     {0, -1, 20, 20},        {w - 19, 0, 20, 20},
                                 {0, h - 19, 20, 20}, {0, 0, 100000, 100000}, {2147483000, 0, 1000, 10}};
  for (Rect r : bad) {
    SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width) + "x" +
                 std::to_string(r.height));
    EXPECT_THROW(desktop().capture(r), PlatformError);
  }
  // The counterpart of the cases above: this region ends exactly at the right and bottom edges and
  // has to be accepted.
  Image corner = desktop().capture({w - 20, h - 20, 20, 20});
  EXPECT_EQ(corner.bgra.size(), 20u * 20u * 4u);
}

TEST(Pointer, ClickOutsideTheScreenIsAnErrorAndClicksNothing) {
  TestWindow window("odin", true, {10, 10, 330, 260});
  window.ref()->activate();
  // Away from the top-left corner, so the errors below come from the target points and not from
  // the rule about that corner.
  SetCursorPos(100, 100);
  int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // Valid coordinates end at w - 1 and h - 1, so w and h are the first ones outside.
  for (POINT p : std::vector<POINT>{{-1, 50}, {50, -1}, {w, 50}, {50, h}})
    EXPECT_THROW(desktop().click(p.x, p.y), PlatformError) << p.x << "," << p.y;
  pump_for(200);
  EXPECT_TRUE(window.seen().downs.empty());
}

// A window on a thread of its own, which stops handling messages while it is
// blocked. Its fields are guarded by mutex_.
class WindowOnItsOwnThread {
 public:
  WindowOnItsOwnThread() {
    thread_ = std::thread([this] {
      // Created on this thread because Windows delivers a window's messages to the thread that
      // made it. No user data is set, so the window procedure records nothing for it.
      HWND hwnd = CreateWindowExW(0, window_class(), L"odin", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 200, 300, 200,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
      {
        std::lock_guard lock(mutex_);
        hwnd_ = hwnd;
      }
      changed_.notify_all();
      for (;;) {
        {
          std::unique_lock lock(mutex_);
          // Reported under the lock just before waiting. block(true) returns only after this, when
          // no more messages are being handled.
          parked_ = blocked_;
          changed_.notify_all();
          // Quitting ends the wait as well, so the object can be destroyed while it is still
          // blocked.
          changed_.wait(lock, [&] { return !blocked_ || quit_; });
          parked_ = false;
          if (quit_) break;
        }
        // Runs without the lock, so block() and the destructor can change the flags in the
        // meantime.
        pump_for(10);
        {
          std::lock_guard lock(mutex_);
          ++pumps_;
        }
        changed_.notify_all();
      }
      // Has to happen here, since only the thread that created a window can destroy it.
      DestroyWindow(hwnd);
    });
    std::unique_lock lock(mutex_);
    // The constructor returns only when the handle is known, so handle() never gives out a null
    // one.
    changed_.wait(lock, [&] { return hwnd_ != nullptr; });
  }
  ~WindowOnItsOwnThread() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    // Joined before the members go away, because the thread uses the mutex and the flags until its
    // end.
    thread_.join();
  }
  // Returns once the thread has stopped handling messages (true), or has
  // handled them again (false).
  void block(bool blocked) {
    std::unique_lock lock(mutex_);
    blocked_ = blocked;
    changed_.notify_all();
    if (blocked) {
      changed_.wait(lock, [&] { return parked_; });
    } else {
      // Remembers the count under the same lock that clears blocked_, so only a round finished
      // after this point ends the wait.
      int seen = pumps_;
      changed_.wait(lock, [&] { return pumps_ > seen; });
    }
  }
  std::uint64_t handle() const { return reinterpret_cast<std::uintptr_t>(hwnd_); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  HWND hwnd_ = nullptr;
  bool blocked_ = false;
  bool parked_ = false;  // the thread waits while blocked_
  int pumps_ = 0;        // rounds of message handling so far
  bool quit_ = false;
  std::thread thread_;
};

TEST(Windows, AWindowThatDoesNotRespondIsReportedNotWaitedFor) {
  WindowOnItsOwnThread other;
  WindowPtr w = win32::window_from_handle(other.handle());
  // Shows first that the verbs work across threads while the window responds, so the errors below
  // can be put down to the blocking.
  w->move(30, 40);
  w->resize(320, 240);
  EXPECT_EQ((Rect{w->left(), w->top(), w->width(), w->height()}), (Rect{30, 40, 320, 240}));

  // Returns only once the thread is parked, so each verb meets a window that handles nothing.
  other.block(true);
  const std::vector<std::pair<const char*, std::function<void()>>> verbs = {
      {"move", [&] { w->move(50, 60); }},
      {"resize", [&] { w->resize(400, 300); }},
      {"minimize", [&] { w->minimize(); }},
      {"restore", [&] { w->restore(); }},
  };
  for (auto& [name, verb] : verbs) {
    // The window is unblocked only after this loop, so a verb that waited for its thread without a
    // deadline would never come back.
    ULONGLONG start = GetTickCount64();
    EXPECT_THROW(verb(), PlatformError) << name;
    EXPECT_LT(GetTickCount64() - start, 30000u) << name;  // reported, not stuck until the window wakes
  }
  // The queries answer without the window's thread.
  EXPECT_EQ(w->title(), "odin");
  // Once its thread handles messages again, the window takes changes again.
  other.block(false);
  EXPECT_NO_THROW(w->move(70, 80));
  EXPECT_EQ(w->left(), 70);
}

TEST(Windows, EveryVerbOnAClosedWindowSaysItIsGone) {
  // Declared outside the scope below so that the reference outlives the window it names.
  WindowPtr w;
  {
    TestWindow window("odin");
    w = window.ref();
  }
  const std::vector<std::pair<const char*, std::function<void()>>> verbs = {
      {"title", [&] { w->title(); }},       {"left", [&] { w->left(); }},
      {"top", [&] { w->top(); }},           {"width", [&] { w->width(); }},
      {"height", [&] { w->height(); }},     {"is_active", [&] { w->is_active(); }},
      {"activate", [&] { w->activate(); }}, {"minimize", [&] { w->minimize(); }},
      {"restore", [&] { w->restore(); }},   {"resize", [&] { w->resize(100, 100); }},
      {"move", [&] { w->move(10, 10); }},
  };
  for (auto& [name, verb] : verbs) EXPECT_THROW(verb(), WindowGoneError) << name;
  // A stale handle is also refused when a new reference is made from it.
  EXPECT_THROW(win32::window_from_handle(w->handle()), WindowGoneError);
}

TEST(Probes, AdminAnswerMatchesTheTokenMembership) {
  // The independent answer: is the Administrators group enabled in this
  // process's token?
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                       &admins));
  BOOL member = FALSE;
  // A null token means the caller's own effective token. The answer counts enabled groups only, so
  // an administrator running without elevation is not a member here.
  ASSERT_TRUE(CheckTokenMembership(nullptr, admins, &member));
  FreeSid(admins);
  EXPECT_EQ(is_admin(), member != FALSE);
}

TEST(Probes, DensityAndScaleAreWhatTheDesktopIsSetTo) {
  const int dpi = expected_dpi();
  auto screen = screen_density();
  ASSERT_TRUE(screen->get_dc());
  // The primary monitor's effective density (GetDpiForMonitor), not the
  // device context's fallback.
  EXPECT_EQ(screen->fallback_reason(), "");
  EXPECT_EQ(screen->get_device_caps(LOGPIXELSX), dpi);
  EXPECT_EQ(screen->get_device_caps(LOGPIXELSY), dpi);
  screen->release_dc();
  EXPECT_EQ(screen->get_device_caps(LOGPIXELSX), 0);  // released: nothing to ask

  auto scale = measure_scale_factor(*screen_density());
  ASSERT_TRUE(scale.has_value());
  // The scale is relative to 96 dots per inch: a density of 144 gives 1.5.
  EXPECT_DOUBLE_EQ(*scale, dpi / 96.0);
}

TEST(Probes, ProcessIsDpiAwareAndKnowsItsFolder) {
  // Per-monitor aware (the second version where the system has it).
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  using GetContext = HANDLE(WINAPI*)();
  using AwarenessOf = int(WINAPI*)(HANDLE);
  // Looked up at run time, so a system without these functions fails the assertion below instead
  // of keeping the program from starting.
  auto get_context =
      reinterpret_cast<GetContext>(reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  auto awareness_of = reinterpret_cast<AwarenessOf>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  ASSERT_TRUE(get_context && awareness_of);
  // The second version of per-monitor awareness is reported as 2 as well, so this does not tell
  // the two apart.
  EXPECT_EQ(awareness_of(get_context()), 2);  // DPI_AWARENESS_PER_MONITOR_AWARE
  EXPECT_TRUE(IsProcessDPIAware());
  std::string dir = executable_dir();
  ASSERT_FALSE(dir.empty());
  std::filesystem::path path(to_wide(dir));
  EXPECT_TRUE(path.is_absolute());
  // Ties the folder to the running program by file name, so renaming the test executable means
  // changing this line too.
  EXPECT_TRUE(std::filesystem::exists(path / L"platform_win32_test.exe"));
}

int main(int argc, char** argv) {
  // Comes before any test, since settings for the whole process such as DPI awareness have to be
  // settled before the first window exists.
  prepare_process();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
