// game-sim: a window titled "odin" that draws the game's boss timetable where
// the real client draws it, answers clicks on the open point, the chapter names
// and the close button, and logs every click it receives. This is the X11
// window backend; win32_main.cpp is the Windows one.
//
//   game-sim --scenario FILE [--class s|l] [--clicks FILE] [--images DIR]
//            [--size WxH] [--pos X,Y] [--ready FILE] [--title TEXT]
//
// --clicks  appends one JSON line per click (simulator.h)
// --ready   written (window id in decimal) once the window is mapped
// --ignore-clicks  logs every click as "ignored" and changes nothing, as a
//           game that drops injected input
// --fixed-size  a window that cannot be resized: its size hints give its size
//           as minimum and maximum (a window manager keeps it), and without
//           a window manager, which would have refused the request, it puts
//           its size back whenever another client changed it
// --open-delay MS  the timetable shows MS after the open click, and takes no
//           click before
// --cover-after N  after the N-th click, another program's window (titled
//           --cover-title, default 업데이트 알림) is shown over the chapter
//           names and takes the input focus, as a notice does; its clicks
//           are logged with hit "cover". With --cover-topmost it leaves the
//           focus alone and puts itself back on top whenever another window
//           is raised over it (_NET_WM_STATE_ABOVE under a window manager).
// SIGTERM, SIGINT or the window manager's close end it cleanly.

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "icon.h"
#include "options.h"
#include "simulator.h"

namespace {

using namespace gamesim;

// A signal handler may do very little, so it just sets this flag; the event loop in run polls it
// and leaves normally.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

// Packs red into the high byte, as {43, 52, 64} becomes 0x2B3440. This relies on a visual with 8
// bits per channel in that order; run refuses depths below 24.
unsigned long pixel(Color c) { return static_cast<unsigned long>(c.r << 16 | c.g << 8 | c.b); }

// The deployment's icon file for the class, or a drawn clock without one.
Image load_icon(const Options& opt, const Scenario& sc) {
  const auto path = std::filesystem::path(opt.images) / layout_for(sc.res_class).icon_file;
  cv::Mat img;
  // IMREAD_UNCHANGED keeps an alpha channel for flatten_icon. A file that cannot be decoded leaves
  // img empty, which leads to the drawn clock just like a missing file.
  if (std::filesystem::exists(path)) img = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
  if (img.empty()) return drawn_clock(sc.res_class);
  // OpenCV delivers blue first, while the pixels are handed on with red first.
  if (img.channels() == 4)
    cv::cvtColor(img, img, cv::COLOR_BGRA2RGBA);
  else if (img.channels() == 3)
    cv::cvtColor(img, img, cv::COLOR_BGR2RGB);
  Decoded d{img.cols, img.rows, img.channels(), {}};
  // Copied row by row because a Mat may pad its rows; the result is packed with width * channels
  // bytes per row.
  for (int y = 0; y < img.rows; ++y) d.pixels.insert(d.pixels.end(), img.ptr(y), img.ptr(y) + img.cols * d.channels);
  return flatten_icon(d);
}

// Draws into a pixmap with the core protocol and Xft.
class XCanvas final : public Canvas {
 public:
  // The display, target and GC are borrowed and must outlive the canvas. vis_ and cmap_ are
  // declared before draw_, whose creation uses them.
  XCanvas(Display* dpy, int screen, Drawable target, GC gc)
      : dpy_(dpy),
        screen_(screen),
        target_(target),
        gc_(gc),
        vis_(DefaultVisual(dpy, screen)),
        cmap_(DefaultColormap(dpy, screen)),
        depth_(DefaultDepth(dpy, screen)),
        draw_(XftDrawCreate(dpy, target, vis_, cmap_)) {}
  // Releases the Xft drawing context alone; the pixmap and GC belong to Window_, and the fonts
  // stay cached for the next paint.
  ~XCanvas() override { XftDrawDestroy(draw_); }

  void fill(const Rect& r, Color c) override {
    XSetForeground(dpy_, gc_, pixel(c));
    XFillRectangle(dpy_, target_, gc_, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
  }
  void frame(const Rect& r, Color c) override {
    XSetForeground(dpy_, gc_, pixel(c));
    // XDrawRectangle covers one pixel more than the width and height it is given. Subtracting one
    // keeps the border inside r: a box 200 wide passes 199.
    XDrawRectangle(dpy_, target_, gc_, r.x, r.y, static_cast<unsigned>(r.w) - 1, static_cast<unsigned>(r.h) - 1);
  }
  FontMetrics metrics(int px) override {
    XftFont* f = font(px);
    return {f->ascent, f->descent};
  }
  int text_width(int px, const std::string& s) override {
    XGlyphInfo gi;
    XftTextExtentsUtf8(dpy_, font(px), reinterpret_cast<const FcChar8*>(s.data()), static_cast<int>(s.size()), &gi);
    // The advance, not the inked width, so spaces at the ends count when text is centred.
    return gi.xOff;
  }
  void text(int px, int x, int baseline, const std::string& s, Color c) override {
    // Xft takes 16-bit channels. Multiplying by 257 maps 0 to 0 and 255 to 65535 exactly.
    XRenderColor rc{static_cast<unsigned short>(c.r * 257), static_cast<unsigned short>(c.g * 257),
                    static_cast<unsigned short>(c.b * 257), 0xffff};
    XftColor col;
    XftColorAllocValue(dpy_, vis_, cmap_, &rc, &col);
    XftDrawStringUtf8(draw_, &col, font(px), x, baseline, reinterpret_cast<const FcChar8*>(s.data()),
                      static_cast<int>(s.size()));
    XftColorFree(dpy_, vis_, cmap_, &col);
  }
  void image(int x, int y, const Image& img) override {
    XImage* xi = XCreateImage(dpy_, vis_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                              static_cast<unsigned>(img.width), static_cast<unsigned>(img.height), 32, 0);
    // Allocated after XCreateImage, which works out bytes_per_line from the 32-bit padding. It has
    // to come from malloc, because XDestroyImage frees the data along with the image.
    xi->data = static_cast<char*>(std::malloc(static_cast<size_t>(xi->bytes_per_line) * img.height));
    for (int yy = 0; yy < img.height; ++yy)
      for (int xx = 0; xx < img.width; ++xx) {
        const std::uint8_t* p = &img.rgb[(static_cast<size_t>(yy) * img.width + xx) * 3];
        // XPutPixel takes care of the server's byte order and pixel size, so no layout is assumed
        // for the buffer here.
        XPutPixel(xi, xx, yy, pixel({p[0], p[1], p[2]}));
      }
    XPutImage(dpy_, target_, gc_, xi, 0, 0, x, y, static_cast<unsigned>(img.width), static_cast<unsigned>(img.height));
    XDestroyImage(xi);
  }

  // Fonts are kept for the life of the process: one per size.
  static void close_fonts(Display* dpy) {
    // Closing a font needs a live connection, so this has to run before XCloseDisplay. Clearing
    // the map leaves no dangling pointers behind.
    for (auto& [px, f] : fonts()) XftFontClose(dpy, f);
    fonts().clear();
  }

 private:
  // Shared by all canvases, since paint makes a new one each time and opening fonts is slow.
  static std::map<int, XftFont*>& fonts() {
    static std::map<int, XftFont*> cache;
    return cache;
  }
  XftFont* font(int px) {
    if (auto it = fonts().find(px); it != fonts().end()) return it->second;
    XftFont* f = XftFontOpen(dpy_, screen_, XFT_FAMILY, XftTypeString, "NanumGothic", XFT_PIXEL_SIZE, XftTypeDouble,
                             static_cast<double>(px), XFT_WEIGHT, XftTypeInteger, XFT_WEIGHT_BOLD, XFT_ANTIALIAS,
                             XftTypeBool, True, nullptr);
    // Thrown before the cache is touched, so a null font is never stored.
    if (!f) throw ScenarioError("cannot open the font NanumGothic");
    fonts()[px] = f;
    return f;
  }

  Display* dpy_;
  int screen_;
  Drawable target_;
  GC gc_;
  Visual* vis_;
  Colormap cmap_;
  int depth_;
  XftDraw* draw_;
};

class Window_ {
 public:
  Window_(const Options& opt, Simulator& sim, ClickLog& log) : opt_(opt), sim_(sim), log_(log) {}
  // Fonts, pixmap and GC go before the connection they live on. dpy_ is null when the display
  // could not be opened, and then there is nothing to release. This also runs when run throws, as
  // the object is already constructed.
  ~Window_() {
    if (!dpy_) return;
    XCanvas::close_fonts(dpy_);
    if (back_) XFreePixmap(dpy_, back_);
    if (gc_) XFreeGC(dpy_, gc_);
    XCloseDisplay(dpy_);
  }

  int run() {
    dpy_ = XOpenDisplay(nullptr);
    if (!dpy_) throw ScenarioError("cannot open the display (is DISPLAY set?)");
    scr_ = DefaultScreen(dpy_);
    depth_ = DefaultDepth(dpy_, scr_);
    if (depth_ < 24) throw ScenarioError("game-sim needs a 24-bit display");

    w_ = opt_.width ? opt_.width : sim_.layout().width;
    h_ = opt_.height ? opt_.height : sim_.layout().height;
    XSetWindowAttributes attrs{};
    attrs.background_pixel = pixel({43, 52, 64});
    attrs.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask;
    screen_ = DefaultScreen(dpy_);
    win_ = XCreateWindow(dpy_, RootWindow(dpy_, scr_), opt_.x, opt_.y, static_cast<unsigned>(w_),
                         static_cast<unsigned>(h_), 0, CopyFromParent, InputOutput, CopyFromParent,
                         CWBackPixel | CWEventMask, &attrs);
    XStoreName(dpy_, win_, opt_.title.c_str());
    Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
    XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(opt_.title.data()), static_cast<int>(opt_.title.size()));
    XClassHint cls{const_cast<char*>("game-sim"), const_cast<char*>("Odin")};
    XSetClassHint(dpy_, win_, &cls);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = opt_.x;
    hints.y = opt_.y;
    hints.width = w_;
    hints.height = h_;
    if (opt_.fixed_size) {
      hints.flags |= PMinSize | PMaxSize;
      hints.min_width = hints.max_width = w_;
      hints.min_height = hints.max_height = h_;
    }
    XSetWMNormalHints(dpy_, win_, &hints);
    wm_delete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy_, win_, &wm_delete_, 1);
    gc_ = XCreateGC(dpy_, win_, 0, nullptr);
    XMapRaised(dpy_, win_);
    XFlush(dpy_);

    const int fd = ConnectionNumber(dpy_);
    bool announced = false;
    while (!g_stop) {
      while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        switch (ev.type) {
          case MapNotify:
            if (!announced) {
              announced = true;
              announce();
            }
            break;
          case ConfigureNotify:
            if (opt_.fixed_size && (ev.xconfigure.width != w_ || ev.xconfigure.height != h_)) {
              std::cerr << "game-sim: kept its fixed size " << w_ << " x " << h_ << " (asked for "
                        << ev.xconfigure.width << " x " << ev.xconfigure.height << ")" << std::endl;
              XResizeWindow(dpy_, win_, static_cast<unsigned>(w_), static_cast<unsigned>(h_));
              XFlush(dpy_);
            } else if (ev.xconfigure.width != w_ || ev.xconfigure.height != h_) {
              w_ = ev.xconfigure.width;
              h_ = ev.xconfigure.height;
              dirty_ = true;
            }
            break;
          case Expose:
            if (ev.xexpose.count == 0) dirty_ = true;
            break;
          case ButtonPress: {
            if (cover_ && ev.xbutton.window == cover_) {
              log_.record(sim_, ev.xbutton.x, ev.xbutton.y, static_cast<int>(ev.xbutton.button), Hit{"cover"});
              break;
            }
            const Hit hit = opt_.ignore_clicks
                                ? Hit{"ignored"}
                                : sim_.click(ev.xbutton.x, ev.xbutton.y, static_cast<int>(ev.xbutton.button));
            if (hit.what != "none" && hit.what != "ignored") dirty_ = true;
            log_.record(sim_, ev.xbutton.x, ev.xbutton.y, static_cast<int>(ev.xbutton.button), hit);
            if (opt_.cover_after > 0 && ++clicks_ == opt_.cover_after) show_cover();
            break;
          }
          case VisibilityNotify:
            // Always on top: back over whatever was raised above it.
            if (cover_ && ev.xvisibility.window == cover_ && opt_.cover_topmost &&
                ev.xvisibility.state != VisibilityUnobscured) {
              XRaiseWindow(dpy_, cover_);
              XFlush(dpy_);
              std::cerr << "game-sim: the cover raised itself" << std::endl;
            }
            break;
          case ClientMessage:
            if (static_cast<Atom>(ev.xclient.data.l[0]) == wm_delete_) g_stop = 1;
            break;
          default:
            break;
        }
      }
      if (sim_.tick()) dirty_ = true;
      if (dirty_) paint();
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(fd, &fds);
      timeval tv{0, 100000};
      if (auto at = sim_.next_tick()) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(*at - Simulator::Clock::now());
        const long us = std::max<long>(0, std::min<long>(100000, static_cast<long>(left.count())));
        tv = {0, us};
      }
      select(fd + 1, &fds, nullptr, nullptr, &tv);
    }
    if (cover_) XDestroyWindow(dpy_, cover_);
    XDestroyWindow(dpy_, win_);
    XFlush(dpy_);
    return 0;
  }

 private:
  // Another program's window over the chapter names, in the game's place
  // now: a plain light box with a line of text.
  void show_cover() {
    const Rect column = sim_.chapter_column();
    int gx = 0, gy = 0;
    Window child = 0;
    XTranslateCoordinates(dpy_, win_, RootWindow(dpy_, screen_), 0, 0, &gx, &gy, &child);
    XSetWindowAttributes attrs{};
    attrs.background_pixel = pixel({250, 250, 245});
    attrs.event_mask = ButtonPressMask | VisibilityChangeMask | ExposureMask;
    cover_ = XCreateWindow(dpy_, RootWindow(dpy_, screen_), gx + column.x, gy + column.y,
                           static_cast<unsigned>(column.w), static_cast<unsigned>(column.h), 0, CopyFromParent,
                           InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attrs);
    XStoreName(dpy_, cover_, opt_.cover_title.c_str());
    Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
    XChangeProperty(dpy_, cover_, XInternAtom(dpy_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(opt_.cover_title.data()),
                    static_cast<int>(opt_.cover_title.size()));
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = gx + column.x;
    hints.y = gy + column.y;
    hints.width = column.w;
    hints.height = column.h;
    XSetWMNormalHints(dpy_, cover_, &hints);
    if (opt_.cover_topmost) {
      Atom above = XInternAtom(dpy_, "_NET_WM_STATE_ABOVE", False);
      XChangeProperty(dpy_, cover_, XInternAtom(dpy_, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&above), 1);
    }
    XMapRaised(dpy_, cover_);
    XSync(dpy_, False);
    if (!opt_.cover_topmost) {
      // Takes the input as a notice that pops up does (once it is shown).
      for (int i = 0; i < 100; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy_, cover_, &a) && a.map_state == IsViewable) break;
        usleep(10000);
      }
      XSetInputFocus(dpy_, cover_, RevertToParent, CurrentTime);
      XFlush(dpy_);
    }
    std::cerr << "game-sim: showed \"" << opt_.cover_title << "\" over the chapter names" << std::endl;
  }

  void announce() {
    std::cout << win_ << std::endl;
    if (!opt_.ready.empty()) {
      const std::string tmp = opt_.ready + ".tmp";
      // The temporary stream is closed at the end of this statement, before the rename. The ready
      // file therefore appears with its full content, and a waiting program cannot read half an
      // id.
      std::ofstream(tmp) << win_ << "\n";
      std::filesystem::rename(tmp, opt_.ready);
    }
  }

  void paint() {
    dirty_ = false;
    // The back pixmap is kept between paints and replaced when the window size has changed.
    if (back_ && (back_w_ != w_ || back_h_ != h_)) {
      XFreePixmap(dpy_, back_);
      back_ = 0;
    }
    if (!back_) {
      back_ = XCreatePixmap(dpy_, win_, static_cast<unsigned>(w_), static_cast<unsigned>(h_),
                            static_cast<unsigned>(depth_));
      back_w_ = w_;
      back_h_ = h_;
    }
    {
      // The scope ends the canvas, and with it the Xft context on back_, before the finished
      // picture is copied.
      XCanvas canvas(dpy_, scr_, back_, gc_);
      sim_.paint(canvas, w_, h_);
    }
    // Drawing off screen and copying once keeps half-drawn frames from showing.
    XCopyArea(dpy_, back_, win_, gc_, 0, 0, static_cast<unsigned>(w_), static_cast<unsigned>(h_), 0, 0);
    XFlush(dpy_);
  }

  const Options& opt_;
  Simulator& sim_;
  ClickLog& log_;
  Display* dpy_ = nullptr;
  int scr_ = 0, depth_ = 0;
  Window win_ = 0;
  GC gc_ = nullptr;
  Pixmap back_ = 0;
  int back_w_ = 0, back_h_ = 0, w_ = 0, h_ = 0;
  Atom wm_delete_ = 0;
  bool dirty_ = true;
  int screen_ = 0;
  Window cover_ = 0;  // the window shown over the game, once shown
  int clicks_ = 0;    // clicks the game received
};

}  // namespace

int main(int argc, char** argv) {
  const Options opt = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  try {
    Scenario sc = load_scenario(opt.scenario, opt.res_class);
    Image icon = load_icon(opt, sc);
    Simulator sim(std::move(sc), std::move(icon), std::chrono::milliseconds(opt.open_delay_ms));
    ClickLog log = opt.clicks.empty() ? ClickLog() : ClickLog(path_from_utf8(opt.clicks));
    Window_ window(opt, sim, log);
    return window.run();
  } catch (const std::exception& e) {
    std::cerr << "game-sim: " << e.what() << "\n";
    return 1;
  }
}
