/*
 * Moves the pointer, swaps its buttons and looks at windows for the tests, each time over a
 * short-lived X connection that closes when the call ends. Only the error counter outlives a call:
 * the handler is set for the whole process, and its count is never reset.
 */
#include "x11_helpers.h"

#include <X11/Xlib.h>

#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <utility>

namespace serindo::testsupport {
namespace {

struct OwnDisplay {
  OwnDisplay() : d(XOpenDisplay(nullptr)) {
    if (!d) throw std::runtime_error("cannot open the display");
  }
  ~OwnDisplay() { XCloseDisplay(d); }
  Display* d;
};

std::atomic<int> errors{0};

int count_error(Display*, XErrorEvent*) {
  ++errors;
  return 0;
}

}  // namespace

void count_global_x_errors() { XSetErrorHandler(count_error); }
int global_x_errors() { return errors.load(); }

void move_pointer(int x, int y) {
  OwnDisplay own;
  XWarpPointer(own.d, None, DefaultRootWindow(own.d), 0, 0, 0, 0, x, y);
  // Waits until the server has handled the warp, so the caller can rely on the new position.
  XSync(own.d, False);
}

namespace {

// Buttons 1 and 3 of the mapping change places. The server answers
// MappingBusy while a button is held; the test holds none for long.
void swap_primary_and_secondary() {
  OwnDisplay own;
  unsigned char map[256];
  int count = XGetPointerMapping(own.d, map, sizeof map);
  if (count < 3) throw std::runtime_error("the pointer has fewer than three buttons");
  // Swapping twice restores the mapping, so constructor and destructor of LeftHandedPointer share
  // this function.
  std::swap(map[0], map[2]);
  for (int tries = 0; XSetPointerMapping(own.d, map, count) == MappingBusy; ++tries) {
    // A thousand tries with 1 ms between them: about a second.
    if (tries == 1000) throw std::runtime_error("the pointer mapping stays busy");
    usleep(1000);
  }
  XSync(own.d, False);
}

}  // namespace

LeftHandedPointer::LeftHandedPointer() { swap_primary_and_secondary(); }
LeftHandedPointer::~LeftHandedPointer() { swap_primary_and_secondary(); }

bool viewable(unsigned long window) {
  OwnDisplay own;
  XWindowAttributes a;
  return XGetWindowAttributes(own.d, window, &a) && a.map_state == IsViewable;
}

}  // namespace serindo::testsupport
