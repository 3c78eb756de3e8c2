#pragma once

// The facility: what the operating system does for the program. One interface,
// two backends (src/platform/x11, src/platform/win32), chosen at build time.
// Nothing above src/platform includes <X11/...> or <windows.h>.
//
// Shaped like a desktop-automation library: one context object (Desktop) that
// owns the connection to the display, and a flat list of verbs on it and on
// the window references it hands out. Every verb either does its one thing or
// throws a PlatformError (or one of its subclasses) that says what went wrong.
//
// The rules every backend shares live here and in desktop.cpp, once: a click
// is refused while the pointer sits in the abort corner (in_abort_corner) and
// outside the screen, a capture outside the screen; a window verb asks for its change and then
// waits until the window reports it, with one deadline (kSettleDeadline). The
// backends supply only the system's half (the protected members).
//
// The program's code takes the Desktop it works on as a parameter (the
// process-wide one, desktop(), is handed in by src/ui and src/app), so tests
// can give it a scripted one (tests/support/fake_desktop.h).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace serindo::platform {

// Any failure of the facility.
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The window behind a reference no longer exists.
class WindowGoneError : public PlatformError {
 public:
  using PlatformError::PlatformError;
};

// A synthetic click was refused because the pointer sits in the abort corner.
class PointerAbortError : public PlatformError {
 public:
  using PlatformError::PlatformError;
};

// The screen takes no input from this session: it is locked, or another
// signed-in user's session is shown (Windows: the input desktop is not
// ours, and GetCursorPos and SendInput fail with ERROR_ACCESS_DENIED).
// Nothing can be clicked until the user is back.
class InputDesktopError : public PlatformError {
 public:
  using PlatformError::PlatformError;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// Screen pixels: left, top, width, height.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// The pointer abort's corner: (0, 0), the primary monitor's top-left corner,
// or the top-left corner of the virtual screen (the box around all monitors,
// `screen`). With a monitor left of or above the primary one, (0, 0) lies
// inside the desktop, where a pointer thrown to the top left does not stop;
// it stops in the virtual screen's corner when a monitor has that corner.
// With one monitor, or monitors only right of and below the primary, both
// are the same point.
bool in_abort_corner(Point pointer, const Rect& screen);

// A captured screen region: rows top to bottom, 4 bytes per pixel in the
// order blue, green, red, alpha (alpha is 255).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
};

// How long a window verb waits for its change to show: a window manager on a
// busy machine can take seconds to act on a request.
inline constexpr std::chrono::milliseconds kSettleDeadline{10000};

// A live reference to one top-level window. Every query answers the window's
// state at the moment of asking; nothing is cached. Any call on a window that
// no longer exists throws WindowGoneError.
class WindowRef {
 public:
  virtual ~WindowRef() = default;

  virtual std::string title() const = 0;  // UTF-8, as the system reports it
  virtual std::uint64_t handle() const = 0;
  // The id of the process that made the window; 0 when the system does not
  // say (X11: a client that sets no _NET_WM_PID).
  virtual std::uint32_t process_id() const = 0;
  // The outer corner that move() positions, and the size that resize() sets.
  virtual int left() const = 0;
  virtual int top() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual bool is_active() const = 0;
  // Minimized (iconified): not shown, but still listed.
  virtual bool is_minimized() const = 0;
  // Maximized (in either direction): its size is the system's, not its own,
  // until it is restored.
  virtual bool is_maximized() const = 0;

  // Each verb asks for its change, then waits until the window reports it
  // (active; minimized; shown again, and a maximized window shown no longer
  // maximized; the size; the corner), polling for at most settle_deadline(). A change the system
  // refuses outright, or one that has not shown by the deadline, is a
  // PlatformError ("... did not ... within 10 s"); a window gone meanwhile a
  // WindowGoneError. A window that says it cannot take a size (a fixed-size
  // window) is refused at once by resize, without the wait.
  void activate();
  void minimize();
  void restore();
  void resize(int width, int height);
  void move(int left, int top);

 protected:
  // The backend's half of each verb: ask for the change and return without
  // waiting for it. Throws PlatformError when the system refuses the request,
  // request_resize also when the window says it cannot take that size (its
  // size hints on X11; on Windows the size it took, which SetWindowPos has
  // settled before it returns).
  // restore also ends a maximized state.
  virtual void request_activate() = 0;
  virtual void request_minimize() = 0;
  virtual void request_restore() = 0;
  virtual void request_resize(int width, int height) = 0;
  virtual void request_move(int left, int top) = 0;
  virtual std::chrono::milliseconds settle_deadline() const { return kSettleDeadline; }
  // How messages name the window ("the window 0x1a00007").
  virtual std::string describe() const;

 private:
  void settle(const std::function<bool()>& done, const std::string& what) const;
};

using WindowPtr = std::shared_ptr<WindowRef>;

// The context object.
// Threads: as the backend's header says (platform/x11/x11_desktop.h,
// platform/win32/win32_desktop.h).
class Desktop {
 public:
  virtual ~Desktop() = default;

  // Top-level windows in the order the system reports them.
  virtual std::vector<WindowPtr> list_windows() = 0;

  // The primary display's size in pixels, asked anew at each call (the
  // display may change while the program runs).
  virtual Size screen_size() = 0;

  // Throws InputDesktopError while the screen takes no input from this
  // session (locked, another user's session shown).
  virtual Point pointer_position() = 0;

  // The window that takes the user's input now, or null when there is none
  // at this moment. Windows: GetForegroundWindow, which answers none while
  // activation passes from one window to another (and while the screen is
  // locked). X11: the EWMH active window where a window manager keeps one,
  // else the top-level window that holds the input focus.
  virtual WindowPtr foreground_window() = 0;
  // The top-level window that a click at this screen point would reach, or
  // null when none would (no window there, or it went away while asked).
  // Windows: WindowFromPoint, which passes over hidden and disabled windows,
  // then GetAncestor(GA_ROOT). X11: the topmost mapped child of the root
  // window at the point, as the client window it frames. Compare windows by
  // handle(): each call hands out a new reference.
  virtual WindowPtr window_at(Point point) = 0;

  // Synthetic click of the primary button (the left one, unless the user
  // swapped them) at a screen point. Throws PointerAbortError and clicks
  // nothing while the pointer sits in the abort corner (in_abort_corner with
  // screen_bounds()), PlatformError and clicks nothing when the point lies
  // outside screen_bounds(), InputDesktopError while the screen takes no
  // input from this session.
  void click(int x, int y);

  // The pixels of a screen region, which must be non-empty (at most a 16K
  // square) and lie within screen_bounds(); anything else is a PlatformError.
  Image capture(const Rect& region);

 protected:
  // The virtual screen: the box around all monitors, in screen pixels, that
  // clicks and captures address; the primary monitor's corner is (0, 0), so
  // its left and top are 0 or negative.
  virtual Rect screen_bounds() = 0;
  // The backend's half: the checks above have passed.
  virtual void send_click(int x, int y) = 0;
  virtual Image grab(const Rect& region) = 0;
};

// The process-wide facility of the backend this program was built with. Only
// src/ui, src/app and the platform's own tests ask for it; everything else is
// handed a Desktop.
Desktop& desktop();

}  // namespace serindo::platform
