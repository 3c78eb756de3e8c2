// game-sim: a window titled "odin" that draws the game's boss timetable where
// the real client draws it, answers clicks on the open point, the chapter names
// and the close button, and logs every click it receives.
//
//   game-sim --scenario FILE [--class s|l] [--clicks FILE] [--images DIR]
//            [--size WxH] [--pos X,Y] [--ready FILE] [--title TEXT]
//
// --clicks  appends one JSON line per click: {"t": ms since epoch, "x", "y"
//           (window-relative), "button", "hit": "open" | "close" | "chapter" |
//           "none", "chapter": index in the shown list, "name": chapter name}
// --ready   written (window id in decimal) once the window is mapped
// SIGTERM, SIGINT or the window manager's close end it cleanly.

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/select.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "scenario.h"

namespace {

using namespace gamesim;

// The handler does no more than set this flag; the event loop in run() tests it between passes,
// and the window's close request sets it too.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

// A width or height of 0 means the size of the class's layout.
struct Options {
  std::string scenario, res_class, clicks, ready, title = "odin";
  std::string images = std::string(SERINDO_SOURCE_DIR) + "/images";
  int width = 0, height = 0, x = 200, y = 120;
};

// Exits with 2, which keeps misuse apart from the 1 that main returns for a failure at run time.
[[noreturn]] void usage(const std::string& why) {
  std::cerr << "game-sim: " << why
            << "\nusage: game-sim --scenario FILE [--class s|l] [--clicks FILE] [--images DIR]"
               " [--size WxH] [--pos X,Y] [--ready FILE] [--title TEXT]\n";
  std::exit(2);
}

// Reads left to right, so a repeated option keeps its last value. A bad argument ends the process
// instead of returning.
Options parse_args(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i onto the value, so the loop's own ++i then steps past it.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) usage(a + " needs a value");
      return argv[++i];
    };
    if (a == "--scenario")
      o.scenario = next();
    else if (a == "--class")
      o.res_class = next();
    else if (a == "--clicks")
      o.clicks = next();
    else if (a == "--images")
      o.images = next();
    else if (a == "--ready")
      o.ready = next();
    else if (a == "--title")
      o.title = next();
    else if (a == "--size") {
      // Zero has to be refused here because run() reads it as "no size given".
      if (std::sscanf(next().c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 || o.height <= 0)
        usage("--size wants WxH");
    } else if (a == "--pos") {
      if (std::sscanf(next().c_str(), "%d,%d", &o.x, &o.y) != 2) usage("--pos wants X,Y");
    } else
      usage("unknown argument " + a);
  }
  if (o.scenario.empty()) usage("--scenario is required");
  return o;
}

// Packs the channels as 0xRRGGBB, so (43, 52, 64) becomes 0x2B3440. The result is used directly as
// an X pixel, which suits a true-colour visual with red in the high byte.
unsigned long rgb(int r, int g, int b) { return (unsigned long)(r << 16 | g << 8 | b); }

// Owns the X connection and what is drawn through it. run() sets up the window and loops over
// events; handlers change the state and mark it dirty, and paint() then redraws the whole window
// from that state.
class Sim {
 public:
  // sc_ is declared before lay_, so layout_for already sees the moved-in scenario. lay_ is a
  // reference and needs a layout that outlives this object. The click log opens here, so an
  // unwritable path fails before a window appears.
  Sim(Options opt, Scenario sc) : opt_(std::move(opt)), sc_(std::move(sc)), lay_(layout_for(sc_.res_class)) {
    shown_ = sc_.initial_chapter;
    if (!opt_.clicks.empty()) {
      clicks_.open(opt_.clicks, std::ios::app);
      if (!clicks_) throw ScenarioError("cannot write " + opt_.clicks);
    }
  }
  // Fonts, pixmap and GC are released through the display, so it closes last. The null checks
  // cover a run() that threw partway through setup.
  ~Sim() {
    for (auto& [px, f] : fonts_) XftFontClose(dpy_, f);
    if (back_) XFreePixmap(dpy_, back_);
    if (gc_) XFreeGC(dpy_, gc_);
    if (dpy_) XCloseDisplay(dpy_);
  }

  // Returns 0 after a requested stop and throws when setup fails; main turns the exception into a
  // message and status 1.
  int run() {
    dpy_ = XOpenDisplay(nullptr);
    if (!dpy_) throw ScenarioError("cannot open the display (is DISPLAY set?)");
    scr_ = DefaultScreen(dpy_);
    vis_ = DefaultVisual(dpy_, scr_);
    depth_ = DefaultDepth(dpy_, scr_);
    cmap_ = DefaultColormap(dpy_, scr_);
    // rgb() gives each channel eight bits, which a shallower display could not hold as they are.
    if (depth_ < 24) throw ScenarioError("game-sim needs a 24-bit display");
    // paint() places text by the icon's width, so the icon has to be loaded before the first
    // frame.
    load_icon();

    w_ = opt_.width ? opt_.width : lay_.width;
    h_ = opt_.height ? opt_.height : lay_.height;
    XSetWindowAttributes attrs{};
    // The same colour as paint()'s backdrop, so the window does not flash another one before its
    // first frame.
    attrs.background_pixel = rgb(43, 52, 64);
    // StructureNotifyMask brings both MapNotify and ConfigureNotify; without it the window would
    // never be announced or follow a resize.
    attrs.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask;
    win_ = XCreateWindow(dpy_, RootWindow(dpy_, scr_), opt_.x, opt_.y, w_, h_, 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWBackPixel | CWEventMask, &attrs);
    XStoreName(dpy_, win_, opt_.title.c_str());
    // XStoreName sets the older WM_NAME, which is not meant for UTF-8. This property carries the
    // title's bytes with their encoding named, so a title outside ASCII is readable.
    Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
    XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(opt_.title.data()), (int)opt_.title.size());
    XClassHint cls{const_cast<char*>("game-sim"), const_cast<char*>("Odin")};
    XSetClassHint(dpy_, win_, &cls);
    XSizeHints hints{};
    // Marks position and size as the user's choice, which window managers tend to respect instead
    // of placing the window themselves.
    hints.flags = USPosition | USSize;
    hints.x = opt_.x;
    hints.y = opt_.y;
    hints.width = w_;
    hints.height = h_;
    XSetWMNormalHints(dpy_, win_, &hints);
    // With this protocol registered, closing the window arrives as a ClientMessage; otherwise the
    // window manager would usually cut the connection.
    wm_delete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy_, win_, &wm_delete_, 1);
    gc_ = XCreateGC(dpy_, win_, 0, nullptr);
    XMapRaised(dpy_, win_);
    XFlush(dpy_);

    const int fd = ConnectionNumber(dpy_);
    bool announced = false;
    while (!g_stop) {
      // Empties the queue before painting, so a burst of events costs one repaint. Events Xlib has
      // already read would not wake the select below, so they must be taken here first.
      while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        switch (ev.type) {
          case MapNotify:
            // MapNotify comes again when a hidden window is shown again, but the id is announced
            // once.
            if (!announced) {
              announced = true;
              announce();
            }
            break;
          case ConfigureNotify:
            // Moves also send ConfigureNotify; only a new size needs a repaint.
            if (ev.xconfigure.width != w_ || ev.xconfigure.height != h_) {
              w_ = ev.xconfigure.width;
              h_ = ev.xconfigure.height;
              dirty_ = true;
            }
            break;
          case Expose:
            // count tells how many Expose events still follow, so the repaint waits for the last
            // of the group.
            if (ev.xexpose.count == 0) dirty_ = true;
            break;
          case ButtonPress:
            on_click(ev.xbutton.x, ev.xbutton.y, (int)ev.xbutton.button);
            break;
          case ClientMessage:
            if ((Atom)ev.xclient.data.l[0] == wm_delete_) g_stop = 1;
            break;
          default:
            break;
        }
      }
      if (dirty_) paint();
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(fd, &fds);
      // Waits at most 100 ms, so a signal that lands just before select is still noticed soon. The
      // set and the timeout are rebuilt on each pass because select may change them.
      timeval tv{0, 100000};
      select(fd + 1, &fds, nullptr, nullptr, &tv);
    }
    XDestroyWindow(dpy_, win_);
    XFlush(dpy_);
    return 0;
  }

 private:
  void announce() {
    std::cout << win_ << std::endl;
    if (!opt_.ready.empty()) {
      // The temporary stream closes at the end of its statement, before the rename. A process
      // waiting for the ready file thus finds it with the id already in it, not half written.
      const std::string tmp = opt_.ready + ".tmp";
      std::ofstream(tmp) << win_ << "\n";
      std::filesystem::rename(tmp, opt_.ready);
    }
  }

  // The clock icon as the game draws it: the deployment's template when there
  // is one, else a drawn clock of the class's size.
  void load_icon() {
    const auto path = std::filesystem::path(opt_.images) / lay_.icon_file;
    cv::Mat img;
    // imread returns an empty image when it cannot decode the file, so that case also falls
    // through to the drawn clock.
    if (std::filesystem::exists(path)) img = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
    const cv::Vec3b bg(232, 242, 246);  // the zone's fill, BGR
    // At s = 22 the centre is (11, 11), the discs have radii 10 and 8, and the hands end at (11,
    // 3) and (17, 11).
    if (img.empty()) {
      const int s = sc_.res_class == "s" ? 18 : 22;
      icon_ = cv::Mat(s, s, CV_8UC3, cv::Scalar(bg[0], bg[1], bg[2]));
      const cv::Point c(s / 2, s / 2);
      cv::circle(icon_, c, s / 2 - 1, cv::Scalar(40, 90, 200), -1, cv::LINE_AA);
      cv::circle(icon_, c, s / 2 - 3, cv::Scalar(250, 250, 250), -1, cv::LINE_AA);
      cv::line(icon_, c, cv::Point(c.x, 3), cv::Scalar(30, 30, 30), 2, cv::LINE_AA);
      cv::line(icon_, c, cv::Point(s - 5, c.y), cv::Scalar(30, 30, 30), 2, cv::LINE_AA);
      return;
    }
    // put_icon has no notion of transparency, so alpha is resolved here against the zone's fill.
    if (img.channels() == 4) {
      icon_ = cv::Mat(img.rows, img.cols, CV_8UC3);
      for (int y = 0; y < img.rows; ++y)
        for (int x = 0; x < img.cols; ++x) {
          const auto p = img.at<cv::Vec4b>(y, x);
          const double a = p[3] / 255.0;
          for (int k = 0; k < 3; ++k) icon_.at<cv::Vec3b>(y, x)[k] = (uchar)std::lround(p[k] * a + bg[k] * (1 - a));
        }
    } else if (img.channels() == 1) {
      // put_icon reads three bytes per pixel, so grey is widened to that form.
      cv::cvtColor(img, icon_, cv::COLOR_GRAY2BGR);
    } else {
      icon_ = img;
    }
  }

  // Opens a size on first use and keeps it until the destructor, so repaints do not open fonts
  // again.
  XftFont* font(int px) {
    if (auto it = fonts_.find(px); it != fonts_.end()) return it->second;
    XftFont* f =
        XftFontOpen(dpy_, scr_, XFT_FAMILY, XftTypeString, "NanumGothic", XFT_PIXEL_SIZE, XftTypeDouble, (double)px,
                    XFT_WEIGHT, XftTypeInteger, XFT_WEIGHT_BOLD, XFT_ANTIALIAS, XftTypeBool, True, nullptr);
    if (!f) throw ScenarioError("cannot open the font NanumGothic");
    fonts_[px] = f;
    return f;
  }

  int text_width(int px, const std::string& s) {
    XGlyphInfo gi;
    XftTextExtentsUtf8(dpy_, font(px), reinterpret_cast<const FcChar8*>(s.data()), (int)s.size(), &gi);
    // xOff is the advance to where the next glyph would start, not the width of the ink, so spaces
    // at the ends count too.
    return gi.xOff;
  }

  // Draws into the back pixmap, which paint() must have created first; frame and put_icon rely on
  // the same.
  void fill(const Rect& r, unsigned long pixel) {
    XSetForeground(dpy_, gc_, pixel);
    XFillRectangle(dpy_, back_, gc_, r.x, r.y, (unsigned)r.w, (unsigned)r.h);
  }
  void frame(const Rect& r, unsigned long pixel) {
    XSetForeground(dpy_, gc_, pixel);
    // XDrawRectangle touches one pixel more than the given width and height. Subtracting 1 keeps
    // the outline inside r: a width of 48 covers x to x + 47.
    XDrawRectangle(dpy_, back_, gc_, r.x, r.y, (unsigned)r.w - 1, (unsigned)r.h - 1);
  }

  // Text with its left edge at x, vertically centred in [top, top + height).
  void text(XftDraw* d, int px, int x, int top, int height, const std::string& s, int r, int g, int b) {
    XftFont* f = font(px);
    // Xft wants 16-bit channels; 257 maps 255 exactly to 65535.
    XRenderColor rc{(unsigned short)(r * 257), (unsigned short)(g * 257), (unsigned short)(b * 257), 0xffff};
    XftColor col;
    XftColorAllocValue(dpy_, vis_, cmap_, &rc, &col);
    // With height 36, ascent 20 and descent 6, the line starts 5 below top and the baseline lies
    // at top + 25.
    const int baseline = top + (height - (f->ascent + f->descent)) / 2 + f->ascent;
    XftDrawStringUtf8(d, &col, f, x, baseline, reinterpret_cast<const FcChar8*>(s.data()), (int)s.size());
    XftColorFree(dpy_, vis_, cmap_, &col);
  }

  // This and the next two boxes are centred on layout points and serve both drawing and hit
  // testing, so what is seen and what reacts cannot drift apart.
  Rect open_button() const { return {lay_.open.x - 24, lay_.open.y - 18, 48, 36}; }
  Rect close_button() const { return {lay_.close.x - 15, lay_.close.y - 15, 30, 30}; }
  Rect chapter_box(const Chapter& c) const {
    const int w = sc_.res_class == "s" ? 200 : 230, h = sc_.res_class == "s" ? 36 : 42;
    return {c.point.x - w / 2, c.point.y - h / 2, w, h};
  }
  Rect panel() const { return sc_.res_class == "s" ? Rect{190, 265, 1190, 545} : Rect{250, 370, 1425, 590}; }

  void put_icon(int x, int y) {
    XImage* img = XCreateImage(dpy_, vis_, (unsigned)depth_, ZPixmap, 0, nullptr, (unsigned)icon_.cols,
                               (unsigned)icon_.rows, 32, 0);
    // XDestroyImage releases the data with free(), so it must come from malloc. bytes_per_line was
    // passed as 0 and is worked out by XCreateImage, hence the allocation afterwards.
    img->data = static_cast<char*>(std::malloc((size_t)img->bytes_per_line * (size_t)icon_.rows));
    for (int yy = 0; yy < icon_.rows; ++yy)
      for (int xx = 0; xx < icon_.cols; ++xx) {
        const auto p = icon_.at<cv::Vec3b>(yy, xx);
        // The icon is stored as BGR, so the channels are swapped here; XPutPixel takes care of the
        // image's byte order.
        XPutPixel(img, xx, yy, rgb(p[2], p[1], p[0]));
      }
    XPutImage(dpy_, back_, gc_, img, 0, 0, x, y, (unsigned)icon_.cols, (unsigned)icon_.rows);
    XDestroyImage(img);
  }

  // Draws a full frame off screen from back to front, then copies it to the window in one step, so
  // no half-drawn state shows.
  void paint() {
    dirty_ = false;
    // A pixmap cannot change its size, so a resized window gets a new one.
    if (back_ && (back_w_ != w_ || back_h_ != h_)) {
      XFreePixmap(dpy_, back_);
      back_ = 0;
    }
    if (!back_) {
      back_ = XCreatePixmap(dpy_, win_, (unsigned)w_, (unsigned)h_, (unsigned)depth_);
      back_w_ = w_;
      back_h_ = h_;
    }
    // Bound to the current pixmap, so it is made after any replacement above and dropped at the
    // end of the frame.
    XftDraw* d = XftDrawCreate(dpy_, back_, vis_, cmap_);
    fill({0, 0, w_, h_}, rgb(43, 52, 64));
    // A strip of scenery so the window reads as a game at a glance.
    fill({0, h_ - 160, w_, 160}, rgb(52, 74, 58));
    text(d, 16, 16, 8, 24, "ODIN (game-sim, class " + sc_.res_class + ")", 200, 210, 220);

    const Rect ob = open_button();
    fill(ob, rgb(196, 160, 80));
    frame(ob, rgb(90, 70, 30));
    text(d, 14, ob.x + (ob.w - text_width(14, "보스")) / 2, ob.y, ob.h, "보스", 30, 25, 10);

    if (open_) paint_timetable(d);
    XftDrawDestroy(d);
    XCopyArea(dpy_, back_, win_, gc_, 0, 0, (unsigned)w_, (unsigned)h_, 0, 0);
    XFlush(dpy_);
  }

  // Later shapes cover earlier ones: panel, then title and close button, chapter names, and last
  // the shown chapter's cards.
  void paint_timetable(XftDraw* d) {
    const Rect p = panel();
    fill(p, rgb(238, 232, 220));
    frame(p, rgb(120, 100, 70));
    text(d, 22, p.x + 30, p.y + 12, 36, "보스 출현 시간표", 60, 45, 25);
    const Rect cb = close_button();
    fill(cb, rgb(170, 60, 50));
    text(d, 18, cb.x + (cb.w - text_width(18, "X")) / 2, cb.y, cb.h, "X", 255, 255, 255);

    for (size_t i = 0; i < sc_.chapters.size(); ++i) {
      const Chapter& c = sc_.chapters[i];
      const Rect r = chapter_box(c);
      const bool sel = (int)i == shown_;
      fill(r, sel ? rgb(120, 90, 40) : rgb(214, 204, 184));
      frame(r, rgb(120, 100, 70));
      const int px = lay_.chapter_px;
      const int tx = r.x + (r.w - text_width(px, c.name)) / 2;
      if (sel)
        text(d, px, tx, r.y, r.h, c.name, 255, 250, 235);
      else
        text(d, px, tx, r.y, r.h, c.name, 40, 30, 15);
    }

    // shown_ must be a valid index. It starts as the scenario's initial chapter, and on_click
    // stores only indices it found in this list.
    const Chapter& c = sc_.chapters[(size_t)shown_];
    const bool small = sc_.res_class == "s";
    const int card_h = small ? 150 : 170;
    // j also picks the layout's zone, so bosses after the eighth are not drawn.
    for (size_t j = 0; j < c.bosses.size() && j < 8; ++j) {
      const Boss& b = c.bosses[j];
      const Rect z = lay_.zones[j];
      // The card reaches card_h above the zone and 6 below it. In the small class, a zone at y 400
      // with height 30 gets a card from 250 to 436.
      const Rect card{z.x - 2, z.y - card_h, z.w + 4, card_h + z.h + 6};
      fill(card, rgb(217, 210, 195));
      frame(card, rgb(150, 130, 100));
      const Rect label{z.x + lay_.label_dx, z.y - lay_.label_gap - 26, 105, 26};
      // A portrait-like tile above the name.
      const unsigned h = (unsigned)std::hash<std::string>{}(b.name);
      // The name's hash picks the colour, so a boss keeps its tile across repaints. Successive
      // base-90 digits feed the channels: h = 8200 gives 10, 1 and 1, hence (100, 81, 101).
      fill({z.x + 8, card.y + 8, z.w - 16, label.y - card.y - 14},
           rgb(90 + (int)(h % 90), 80 + (int)(h / 90 % 90), 100 + (int)(h / 8100 % 90)));
      const std::string name = b.blessed ? "축복받은 " + b.name : b.name;
      text(d, lay_.label_px, label.x, label.y, label.h, name, b.blessed ? 150 : 30, 30, b.blessed ? 20 : 30);
      fill(z, rgb(246, 242, 232));
      const int icon_x = z.x + 3;
      if (b.icon) put_icon(icon_x, z.y + (z.h - icon_.rows) / 2);
      // The icon's width is left free even when the boss has none, so the times stay aligned.
      text(d, lay_.font_px, icon_x + icon_.cols + 5, z.y, z.h, b.text, 20, 20, 20);
    }
  }

  // Only the left button acts, but other buttons are logged too, as "none". While the timetable is
  // open the close button is tested before the chapters, and the open point does not react.
  void on_click(int x, int y, int button) {
    std::string hit = "none";
    int chapter = -1;
    if (button == 1) {
      if (open_ && close_button().contains(x, y)) {
        hit = "close";
        open_ = false;
      } else if (open_) {
        for (size_t i = 0; i < sc_.chapters.size(); ++i)
          if (chapter_box(sc_.chapters[i]).contains(x, y)) {
            hit = "chapter";
            chapter = (int)i;
            shown_ = chapter;
            break;
          }
      } else if (open_button().contains(x, y)) {
        hit = "open";
        open_ = true;
      }
    }
    // Only marks the window; the loop repaints after the remaining events, so the log line below
    // is written before the change is visible.
    if (hit != "none") dirty_ = true;
    if (clicks_.is_open()) {
      nlohmann::json j{{"t", std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count()},
                       {"x", x},
                       {"y", y},
                       {"button", button},
                       {"hit", hit}};
      if (chapter >= 0) {
        j["chapter"] = chapter;
        j["name"] = sc_.chapters[(size_t)chapter].name;
      }
      // Flushed per click, so a process following the file sees the line without waiting for the
      // simulator to end.
      clicks_ << j.dump() << "\n" << std::flush;
    }
  }

  Options opt_;
  Scenario sc_;
  const Layout& lay_;
  Display* dpy_ = nullptr;
  int scr_ = 0, depth_ = 0;
  Visual* vis_ = nullptr;
  Colormap cmap_ = 0;
  Window win_ = 0;
  GC gc_ = nullptr;
  Pixmap back_ = 0;
  // The pixmap's size is kept apart from the window's, so paint() can tell when they differ.
  int back_w_ = 0, back_h_ = 0, w_ = 0, h_ = 0;
  Atom wm_delete_ = 0;
  // dirty_ starts true, so the first pass of the loop paints without waiting for an event.
  bool open_ = false, dirty_ = true;
  int shown_ = 0;
  cv::Mat icon_;
  std::map<int, XftFont*> fonts_;
  std::ofstream clicks_;
};

}  // namespace

int main(int argc, char** argv) {
  Options opt = parse_args(argc, argv);
  // Installed before loading, so a signal that comes during setup is remembered and the loop ends
  // at its first test.
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  try {
    Scenario sc = load_scenario(opt.scenario, opt.res_class);
    // opt is moved only after load_scenario has read from it. If run() throws, sim is destroyed
    // before the handler below prints.
    Sim sim(std::move(opt), std::move(sc));
    return sim.run();
  } catch (const std::exception& e) {
    std::cerr << "game-sim: " << e.what() << "\n";
    return 1;
  }
}
