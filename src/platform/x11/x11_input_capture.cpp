// The X11 backend's desktop: the screen, the pointer, synthetic clicks
// (XTest) and screen captures (XGetImage). Threads and errors: x11_desktop.h.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/desktop.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"

namespace serindo::platform {
namespace {

using x11::Session;

Point query_pointer(Session& s) {
  Window root = 0, child = 0;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned int mask = 0;
  XQueryPointer(s.d, s.root, &root, &child, &root_x, &root_y, &win_x, &win_y, &mask);
  s.check("reading the pointer position");
  return {root_x, root_y};
}

// Asked at each use: the screen size may change while the program runs.
Rect screen_rect(Session& s) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  XGetGeometry(s.d, s.root, &root, &x, &y, &width, &height, &border, &depth);
  s.check("reading the screen size");
  return {0, 0, static_cast<int>(width), static_cast<int>(height)};
}

int shift_of(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = shift_of(mask);
  unsigned long max = mask >> shift;
  unsigned long value = (pixel & mask) >> shift;
  return static_cast<std::uint8_t>(max == 255 ? value : value * 255 / max);
}

void convert(XImage* image, Image& out) {
  const int w = out.width, h = out.height;
  std::uint8_t* dst = out.bgra.data();
  bool plain = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
               image->green_mask == 0xff00 && image->blue_mask == 0xff;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = dst + static_cast<std::size_t>(y) * w * 4;
    if (plain) {
      std::memcpy(row, image->data + static_cast<std::size_t>(y) * image->bytes_per_line,
                  static_cast<std::size_t>(w) * 4);
      for (int x = 0; x < w; ++x) row[x * 4 + 3] = 255;
    } else {
      for (int x = 0; x < w; ++x) {
        unsigned long pixel = XGetPixel(image, x, y);
        row[x * 4 + 0] = channel(pixel, image->blue_mask);
        row[x * 4 + 1] = channel(pixel, image->green_mask);
        row[x * 4 + 2] = channel(pixel, image->red_mask);
        row[x * 4 + 3] = 255;
      }
    }
  }
}

class X11Desktop final : public Desktop {
 public:
  std::vector<WindowPtr> list_windows() override { return x11::list_top_level_windows(); }

  // The root window's size: the screen that clicks and captures address.
  Size screen_size() override {
    Session s;
    Rect screen = screen_rect(s);
    return {screen.width, screen.height};
  }

  Point pointer_position() override {
    Session s;
    return query_pointer(s);
  }

  WindowPtr foreground_window() override { return x11::active_top_level_window(); }
  WindowPtr window_at(Point point) override { return x11::top_level_window_at(point); }

 protected:
  Rect screen_bounds() override {
    Session s;
    return screen_rect(s);
  }

  // XTest presses physical buttons, which the pointer mapping then turns into
  // the buttons clients see: the mapping is read at each click, so a user
  // who swaps the buttons (xmodmap, a desktop's left-handed setting) still
  // gets a click of button 1.
  void send_click(int x, int y) override {
    Session s;
    if (!s.xtest()) throw PlatformError("the X server offers no XTest extension: synthetic clicks are not possible");
    unsigned char map[256] = {};
    const int count = XGetPointerMapping(s.d, map, static_cast<int>(sizeof map));
    s.check("reading the pointer mapping");
    const unsigned int button = count > 0 ? static_cast<unsigned int>(x11::primary_physical_button(map, count)) : 1;
    if (button == 0) throw PlatformError("cannot click: no mouse button is mapped to button 1 (the primary button)");
    XTestFakeMotionEvent(s.d, s.screen(), x, y, CurrentTime);
    XTestFakeButtonEvent(s.d, button, True, CurrentTime);
    XTestFakeButtonEvent(s.d, button, False, CurrentTime);
    s.check("clicking");
  }

  Image grab(const Rect& region) override {
    Session s;
    XImage* image = XGetImage(s.d, s.root, region.left, region.top, static_cast<unsigned>(region.width),
                              static_cast<unsigned>(region.height), AllPlanes, ZPixmap);
    int error = s.take_error();
    if (!image || error) {
      if (image) XDestroyImage(image);
      throw PlatformError("the screen capture failed");
    }
    Image out;
    out.width = region.width;
    out.height = region.height;
    out.bgra.resize(static_cast<std::size_t>(region.width) * region.height * 4);
    convert(image, out);
    XDestroyImage(image);
    return out;
  }
};

}  // namespace

int x11::primary_physical_button(const unsigned char* map, int count) {
  for (int i = 0; i < count; ++i)
    if (map[i] == 1) return i + 1;
  return 0;
}

Desktop& desktop() {
  static X11Desktop* instance = new X11Desktop;
  return *instance;
}

}  // namespace serindo::platform
