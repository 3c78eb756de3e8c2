// The rules every backend shares: the pointer abort, the bounds of clicks and
// captures, and the wait after each window verb.
#include "platform/desktop.h"

#include <cstdio>
#include <functional>
#include <thread>

namespace serindo::platform {
namespace {

// Largest capture: a 16K square. Far beyond any screen; keeps the buffer size
// inside int arithmetic.
constexpr long long kMaxCapturePixels = 16384LL * 16384LL;

std::string duration_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

std::string region_text(const Rect& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.width) + ", " +
         std::to_string(r.height) + ")";
}

// Polls `done` until it holds or the deadline has passed; the caller's
// connection to the system is free between polls.
bool settled(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (true) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

std::string WindowRef::describe() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "the window 0x%llx", static_cast<unsigned long long>(handle()));
  return buf;
}

// Each verb: the request, then the wait for what it changes. A window that
// closes meanwhile makes the wait's query throw WindowGoneError.
void WindowRef::settle(const std::function<bool()>& done, const std::string& what) const {
  if (!settled(done, settle_deadline()))
    throw PlatformError(describe() + " did not " + what + " within " + duration_text(settle_deadline()));
}

void WindowRef::activate() {
  request_activate();
  settle([&] { return is_active(); }, "come to the front");
}

void WindowRef::minimize() {
  request_minimize();
  settle([&] { return is_minimized(); }, "minimize");
}

// A minimized window comes back as it was before, maximized perhaps (a
// minimized window that Windows restores to maximized): the wait is for it
// to show. A maximized one that is shown goes back to its own size.
void WindowRef::restore() {
  const bool unmaximize = !is_minimized() && is_maximized();
  request_restore();
  settle([&] { return !is_minimized() && !(unmaximize && is_maximized()); }, "restore");
}

void WindowRef::resize(int width, int height) {
  request_resize(width, height);
  settle([&] { return this->width() == width && this->height() == height; },
         "take the size " + std::to_string(width) + " x " + std::to_string(height));
}

void WindowRef::move(int left, int top) {
  request_move(left, top);
  settle([&] { return this->left() == left && this->top() == top; },
         "move to (" + std::to_string(left) + ", " + std::to_string(top) + ")");
}

bool in_abort_corner(Point pointer, const Rect& screen) {
  return pointer == Point{0, 0} || pointer == Point{screen.left, screen.top};
}

void Desktop::click(int x, int y) {
  const Point pointer = pointer_position();
  const Rect screen = screen_bounds();
  if (in_abort_corner(pointer, screen)) {
    const std::string corner = pointer == Point{0, 0}
                                   ? "the top-left screen corner (0, 0)"
                                   : "the top-left corner of the desktop (" + std::to_string(pointer.x) + ", " +
                                         std::to_string(pointer.y) + ")";
    throw PointerAbortError("pointer abort: the pointer sits in " + corner + "; the click at (" + std::to_string(x) +
                            ", " + std::to_string(y) + ") was refused");
  }
  if (x < screen.left || y < screen.top ||
      static_cast<long long>(x) >= static_cast<long long>(screen.left) + screen.width ||
      static_cast<long long>(y) >= static_cast<long long>(screen.top) + screen.height)
    throw PlatformError("cannot click at (" + std::to_string(x) + ", " + std::to_string(y) +
                        "): the point lies outside the screen");
  send_click(x, y);
}

Image Desktop::capture(const Rect& region) {
  if (region.width <= 0 || region.height <= 0 ||
      static_cast<long long>(region.width) * region.height > kMaxCapturePixels)
    throw PlatformError("cannot capture a region of " + std::to_string(region.width) + " x " +
                        std::to_string(region.height) + " pixels");
  const Rect screen = screen_bounds();
  if (region.left < screen.left || region.top < screen.top ||
      static_cast<long long>(region.left) + region.width > static_cast<long long>(screen.left) + screen.width ||
      static_cast<long long>(region.top) + region.height > static_cast<long long>(screen.top) + screen.height)
    throw PlatformError("cannot capture the region " + region_text(region) + ": it does not lie within the screen " +
                        region_text(screen));
  return grab(region);
}

}  // namespace serindo::platform
