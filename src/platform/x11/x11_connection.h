#pragma once

// Inside the X11 backend: the facility's one connection to the X server, the
// Session that holds it for one verb, and reading window properties.
//
// Threads: as x11_desktop.h says, with the rules on X errors.

#include <X11/Xlib.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace serindo::platform::x11 {

struct Atoms {
  Atom net_supporting_wm_check, net_supported, net_client_list, net_active_window, net_wm_name, utf8_string,
      net_frame_extents, net_moveresize_window, net_wm_state, net_wm_state_max_vert, net_wm_state_max_horz, wm_state,
      net_wm_pid;
};

// The facility's one connection. `mutex` guards every field and every Xlib
// call on `display`; it is held by a Session for the length of one verb.
struct Connection {
  std::mutex mutex;
  Display* display = nullptr;
  Window root = 0;
  int screen = 0;
  bool xtest = false;
  Atoms atoms{};
};

// One verb's hold on the connection: the lock, an open display and our error
// hook, for as long as it lives. Opens the display at first use.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Waits for the server to answer everything sent so far and hands back the
  // first error since the last call (0 = none), forgetting it.
  int take_error();

  // Throws for the first error since the last call: WindowGoneError for
  // BadWindow, PlatformError for any other.
  void check(const std::string& what, unsigned long window = 0);

  bool xtest() const { return conn_.xtest; }
  int screen() const { return conn_.screen; }

  Display* d = nullptr;
  Window root = 0;
  const Atoms* atoms = nullptr;

 private:
  void open();

  Connection& conn_;
  std::lock_guard<std::mutex> lock_;
  int last_request_ = 0;
};

// "0x1a00007".
std::string hex(unsigned long id);

// A property of format 8 (type AnyPropertyType accepts any), or nothing.
std::optional<std::string> get_text_property(Session& s, Window w, Atom property, Atom type);
// A property of format 32 as its values (Xlib hands them out as longs), or nothing.
std::optional<std::vector<unsigned long>> get_long_property(Session& s, Window w, Atom property, Atom type);

// True when a window manager redirects the root window's substructure.
bool wm_running(Session& s);

// What the running EWMH window manager says it supports; empty without one.
class Ewmh {
 public:
  explicit Ewmh(Session& s);
  bool supports(Atom atom) const;

 private:
  std::vector<unsigned long> supported_;
};

// The top-level windows (x11_windows.cpp): the EWMH client list with a window
// manager that keeps one, else the root's children that carry WM_STATE (and,
// without a window manager, the shown ones that do not).
std::vector<WindowPtr> list_top_level_windows();

// The active window (windows.cpp): _NET_ACTIVE_WINDOW where the window
// manager keeps it, else the top-level window that holds the input focus;
// null when none does.
WindowPtr active_top_level_window();

// The topmost mapped child of the root at a point (windows.cpp), as the
// client window it frames (or itself, when it frames none: an unmanaged or
// override-redirect window); null over the bare root.
WindowPtr top_level_window_at(Point point);

}  // namespace serindo::platform::x11
