#pragma once

// The facility: what the operating system does for the program. One interface,
// two backends (src/platform/x11, src/platform/win32), chosen at build time.
// Nothing above src/platform includes <X11/...> or <windows.h>.
//
// Shaped like a desktop-automation library: one context object (Desktop) that
// owns the connection to the display, and a flat list of verbs on it and on
// the window references it hands out. Every verb either does its one thing or
// throws a PlatformError (or one of its subclasses) that says what went wrong.

#include <cstdint>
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

// A synthetic click was refused because the pointer sits at (0, 0).
class PointerAbortError : public PlatformError {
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

// A captured screen region: rows top to bottom, 4 bytes per pixel in the
// order blue, green, red, alpha (alpha is 255).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
};

// A live reference to one top-level window. Every query answers the window's
// state at the moment of asking; nothing is cached. Any call on a window that
// no longer exists throws WindowGoneError.
class WindowRef {
 public:
  virtual ~WindowRef() = default;

  virtual std::string title() const = 0;  // UTF-8, as the system reports it
  virtual std::uint64_t handle() const = 0;
  // The outer corner that move() positions, and the size that resize() sets.
  virtual int left() const = 0;
  virtual int top() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual bool is_active() const = 0;

  // Throws PlatformError when the window could not be brought to the front.
  virtual void activate() = 0;
  virtual void minimize() = 0;
  virtual void restore() = 0;
  virtual void resize(int width, int height) = 0;
  virtual void move(int left, int top) = 0;
};

using WindowPtr = std::shared_ptr<WindowRef>;

// The context object. Thread safety: see the backend's header.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // Top-level windows in the order the system reports them.
  virtual std::vector<WindowPtr> list_windows() = 0;

  // The primary display's size in pixels, asked anew at each call (the
  // display may change while the program runs).
  virtual Size screen_size() = 0;

  virtual Point pointer_position() = 0;
  // Synthetic left click at a screen point. Throws PointerAbortError and
  // clicks nothing while the pointer sits at (0, 0).
  virtual void click(int x, int y) = 0;

  // The pixels of a screen region.
  virtual Image capture(const Rect& region) = 0;
};

// The process-wide facility of the backend this program was built with.
Desktop& desktop();

}  // namespace serindo::platform
