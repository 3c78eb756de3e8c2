// testwin: opens top-level windows for the window and desktop tests and
// reports what happens to them on standard output, one line per event.
//
//   testwin [window options]...
//   --title T        starts a new window titled T (_NET_WM_NAME and WM_NAME)
//   --legacy-title T starts a new window with only WM_NAME (Latin-1 STRING)
//   --geom WxH+X+Y   its size and position (default 300x200+50+50)
//   --bg RRGGBB      its background colour (default ffffff)
//   --pattern        paints the known pattern of test_pattern.h
//   --fixed          its size hints make its size its minimum and maximum
//   --image F:X:Y    paints the binary PPM (P6) file F with its top-left at (X, Y)
//
// Lines written:
//   ready <index> <window id> <root x> <root y>   once the window is shown and painted
//   click <index> <x> <y> <root x> <root y>       on each press of button 1
// Ends on SIGTERM (or when the X connection goes).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "test_pattern.h"

namespace {

struct Picture {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

struct WindowPlan {
  std::string title;
  bool legacy = false;
  int width = 300, height = 200, x = 50, y = 50;
  unsigned long bg = 0xffffff;
  bool pattern = false;
  bool fixed = false;
  std::vector<Picture> pictures;
};

struct Win {
  WindowPlan plan;
  Window id = 0;
  XImage* image = nullptr;
  bool ready = false;
};

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "testwin: %s\n", what.c_str());
  std::exit(2);
}

Picture read_ppm(const std::string& arg) {
  auto c2 = arg.rfind(':');
  auto c1 = arg.rfind(':', c2 - 1);
  if (c1 == std::string::npos || c2 == std::string::npos) die("bad --image " + arg);
  Picture p;
  p.x = std::atoi(arg.substr(c1 + 1, c2 - c1 - 1).c_str());
  p.y = std::atoi(arg.substr(c2 + 1).c_str());
  std::ifstream in(arg.substr(0, c1), std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> p.width >> p.height >> max;
  in.get();
  if (!in || magic != "P6" || max != 255 || p.width <= 0 || p.height <= 0) die("not a P6 file: " + arg);
  p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
  in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
  if (!in) die("short P6 file: " + arg);
  return p;
}

unsigned long pixel_of(const Visual* v, unsigned r, unsigned g, unsigned b) {
  auto place = [](unsigned long mask, unsigned value) {
    int shift = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return (static_cast<unsigned long>(value) * mask / 255) << shift;
  };
  return place(v->red_mask, r) | place(v->green_mask, g) | place(v->blue_mask, b);
}

XImage* paint(Display* d, Visual* visual, int depth, const WindowPlan& s) {
  auto* data = static_cast<char*>(std::malloc(static_cast<size_t>(s.width) * s.height * 4));
  XImage* img = XCreateImage(d, visual, depth, ZPixmap, 0, data, s.width, s.height, 32, 0);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      unsigned r = (s.bg >> 16) & 255, g = (s.bg >> 8) & 255, b = s.bg & 255;
      if (s.pattern) {
        auto c = serindo::testsupport::pattern_rgb(x, y);
        r = c.r, g = c.g, b = c.b;
      }
      XPutPixel(img, x, y, pixel_of(visual, r, g, b));
    }
  for (const Picture& p : s.pictures)
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        int wx = p.x + x, wy = p.y + y;
        if (wx < 0 || wy < 0 || wx >= s.width || wy >= s.height) continue;
        const unsigned char* c = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
        XPutPixel(img, wx, wy, pixel_of(visual, c[0], c[1], c[2]));
      }
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<WindowPlan> plans;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) die("missing value after " + a);
      return argv[++i];
    };
    if (a == "--title" || a == "--legacy-title") {
      plans.emplace_back();
      plans.back().title = value();
      plans.back().legacy = a == "--legacy-title";
      continue;
    }
    if (plans.empty()) die("window option before --title: " + a);
    WindowPlan& s = plans.back();
    if (a == "--geom") {
      std::string g = value();
      if (std::sscanf(g.c_str(), "%dx%d+%d+%d", &s.width, &s.height, &s.x, &s.y) != 4) die("bad --geom " + g);
    } else if (a == "--bg") {
      s.bg = std::strtoul(value().c_str(), nullptr, 16);
    } else if (a == "--pattern") {
      s.pattern = true;
    } else if (a == "--fixed") {
      s.fixed = true;
    } else if (a == "--image") {
      s.pictures.push_back(read_ppm(value()));
    } else {
      die("unknown option " + a);
    }
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) die("cannot open the display");
  int screen = DefaultScreen(d);
  Visual* visual = DefaultVisual(d, screen);
  int depth = DefaultDepth(d, screen);
  Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);

  std::vector<Win> wins;
  for (const WindowPlan& s : plans) {
    Win w;
    w.plan = s;
    XSetWindowAttributes attrs{};
    attrs.background_pixel = pixel_of(visual, (s.bg >> 16) & 255, (s.bg >> 8) & 255, s.bg & 255);
    attrs.event_mask = ExposureMask | ButtonPressMask | StructureNotifyMask;
    w.id = XCreateWindow(d, RootWindow(d, screen), s.x, s.y, s.width, s.height, 0, depth, InputOutput, visual,
                         CWBackPixel | CWEventMask, &attrs);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = s.x, hints.y = s.y, hints.width = s.width, hints.height = s.height;
    if (s.fixed) {
      hints.flags |= PMinSize | PMaxSize;
      hints.min_width = hints.max_width = s.width;
      hints.min_height = hints.max_height = s.height;
    }
    XSetWMNormalHints(d, w.id, &hints);
    if (s.legacy) {
      XChangeProperty(d, w.id, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(s.title.data()), static_cast<int>(s.title.size()));
    } else {
      XChangeProperty(d, w.id, XA_WM_NAME, utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(s.title.data()), static_cast<int>(s.title.size()));
      XChangeProperty(d, w.id, net_wm_name, utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(s.title.data()), static_cast<int>(s.title.size()));
    }
    // User time 0: a window manager does not focus the window when it maps
    // it, so only the tests decide which window is active.
    long zero = 0;
    XChangeProperty(d, w.id, XInternAtom(d, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&zero), 1);
    w.image = paint(d, visual, depth, s);
    wins.push_back(w);
  }
  // Map in order, each only after the one before is managed, so the window
  // manager's client list has them in the order given.
  for (size_t i = 0; i < wins.size(); ++i) {
    XMapWindow(d, wins[i].id);
    XSync(d, False);
  }
  GC gc = XCreateGC(d, RootWindow(d, screen), 0, nullptr);
  while (true) {
    // A window manager that is still starting may lose a map request: ask
    // again for every window not shown after half a second.
    if (!XPending(d)) {
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      if (poll(&p, 1, 500) == 0) {
        for (Win& w : wins)
          if (!w.ready) XMapWindow(d, w.id);
        XFlush(d);
        continue;
      }
    }
    XEvent e;
    XNextEvent(d, &e);
    for (size_t i = 0; i < wins.size(); ++i) {
      Win& w = wins[i];
      if (e.xany.window != w.id) continue;
      if (e.type == Expose && e.xexpose.count == 0) {
        XPutImage(d, w.id, gc, w.image, 0, 0, 0, 0, w.plan.width, w.plan.height);
        XSync(d, False);
        if (!w.ready) {
          w.ready = true;
          int rx = 0, ry = 0;
          Window child;
          XTranslateCoordinates(d, w.id, RootWindow(d, screen), 0, 0, &rx, &ry, &child);
          std::printf("ready %zu %lu %d %d\n", i, w.id, rx, ry);
        }
      } else if (e.type == ButtonPress && e.xbutton.button == Button1) {
        std::printf("click %zu %d %d %d %d\n", i, e.xbutton.x, e.xbutton.y, e.xbutton.x_root, e.xbutton.y_root);
      }
    }
  }
}
