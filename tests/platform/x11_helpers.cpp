#include "x11_helpers.h"

#include <X11/Xlib.h>

#include <atomic>
#include <stdexcept>

namespace serindo::testing {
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
  XSync(own.d, False);
}

bool viewable(unsigned long window) {
  OwnDisplay own;
  XWindowAttributes a;
  return XGetWindowAttributes(own.d, window, &a) && a.map_state == IsViewable;
}

}  // namespace serindo::testing
