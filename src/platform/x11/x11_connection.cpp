// The X11 backend's connection, its error hook and window properties.
#include "platform/x11/x11_connection.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/desktop.h"

// XESetWireToError; last, since it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace serindo::platform::x11 {
namespace {

// Never destroyed: the scan worker may still be using it while statics go.
Connection& connection() {
  static Connection* c = new Connection;
  return *c;
}

// Our connection's X errors never reach the process-wide error handler (the
// toolkit pushes and pops its own there on the GUI thread): the wire-to-error
// hook of every error code of our own Display records the first error and
// drops it. The hook runs inside our own Xlib calls, so on the thread that
// holds the connection's mutex, which guards these fields.
struct PendingError {
  int code = 0;
  int request = 0;
};
PendingError g_pending;  // guarded by connection().mutex

Bool on_wire_error(Display*, XErrorEvent* error, xError*) {
  if (g_pending.code == 0) {
    g_pending.code = error->error_code;
    g_pending.request = error->request_code;
  }
  return False;  // handled: not handed on to the error handler
}

}  // namespace

std::string hex(unsigned long id) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%lx", id);
  return buf;
}

Session::Session() : conn_(connection()), lock_(conn_.mutex) {
  open();
  d = conn_.display;
  root = conn_.root;
  atoms = &conn_.atoms;
  g_pending = {};
}

Session::~Session() {
  XSync(d, False);
  g_pending = {};
}

int Session::take_error() {
  XSync(d, False);
  int code = g_pending.code;
  last_request_ = g_pending.request;
  g_pending = {};
  return code;
}

void Session::check(const std::string& what, unsigned long window) {
  int code = take_error();
  int request = last_request_;
  if (code == 0) return;
  if (code == BadWindow) throw WindowGoneError("the window " + hex(window) + " no longer exists");
  char text[256] = {};
  XGetErrorText(d, code, text, sizeof text);
  throw PlatformError(what + " failed: X error " + text + " (request " + std::to_string(request) + ")");
}

void Session::open() {
  if (conn_.display) return;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    const char* name = std::getenv("DISPLAY");
    throw PlatformError(std::string("cannot open the X display \"") + (name ? name : "") + "\"");
  }
  for (int code = 1; code < 256; ++code) XESetWireToError(display, code, on_wire_error);
  conn_.display = display;
  conn_.screen = DefaultScreen(display);
  conn_.root = RootWindow(display, conn_.screen);
  int event_base, error_base, major, minor;
  conn_.xtest = XTestQueryExtension(display, &event_base, &error_base, &major, &minor);
  auto intern = [&](const char* name) { return XInternAtom(display, name, False); };
  Atoms& a = conn_.atoms;
  a.net_supporting_wm_check = intern("_NET_SUPPORTING_WM_CHECK");
  a.net_supported = intern("_NET_SUPPORTED");
  a.net_client_list = intern("_NET_CLIENT_LIST");
  a.net_active_window = intern("_NET_ACTIVE_WINDOW");
  a.net_wm_name = intern("_NET_WM_NAME");
  a.utf8_string = intern("UTF8_STRING");
  a.net_frame_extents = intern("_NET_FRAME_EXTENTS");
  a.net_moveresize_window = intern("_NET_MOVERESIZE_WINDOW");
  a.net_wm_state = intern("_NET_WM_STATE");
  a.net_wm_state_max_vert = intern("_NET_WM_STATE_MAXIMIZED_VERT");
  a.net_wm_state_max_horz = intern("_NET_WM_STATE_MAXIMIZED_HORZ");
  a.wm_state = intern("WM_STATE");
  a.net_wm_pid = intern("_NET_WM_PID");
}

std::optional<std::string> get_text_property(Session& s, Window w, Atom property, Atom type) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(s.d, w, property, 0, 1L << 24, False, type, &actual_type, &actual_format, &count,
                                  &after, &data);
  std::optional<std::string> result;
  if (status == Success && actual_type != None && actual_format == 8 && data)
    result = std::string(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return result;
}

std::optional<std::vector<unsigned long>> get_long_property(Session& s, Window w, Atom property, Atom type) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(s.d, w, property, 0, 1L << 24, False, type, &actual_type, &actual_format, &count,
                                  &after, &data);
  std::optional<std::vector<unsigned long>> result;
  if (status == Success && actual_type != None && actual_format == 32 && data) {
    auto* values = reinterpret_cast<unsigned long*>(data);
    result = std::vector<unsigned long>(values, values + count);
  }
  if (data) XFree(data);
  return result;
}

bool wm_running(Session& s) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(s.d, s.root, &attributes)) return false;
  return (attributes.all_event_masks & SubstructureRedirectMask) != 0;
}

Ewmh::Ewmh(Session& s) {
  auto check = get_long_property(s, s.root, s.atoms->net_supporting_wm_check, XA_WINDOW);
  if (s.take_error() || !check || check->empty()) return;
  Window child = (*check)[0];
  auto again = get_long_property(s, child, s.atoms->net_supporting_wm_check, XA_WINDOW);
  if (s.take_error() || !again || again->empty() || (*again)[0] != child) return;  // a stale check window
  auto supported = get_long_property(s, s.root, s.atoms->net_supported, XA_ATOM);
  if (s.take_error() || !supported) return;
  supported_ = std::move(*supported);
}

bool Ewmh::supports(Atom atom) const {
  for (unsigned long a : supported_)
    if (a == atom) return true;
  return false;
}

bool window_manager_running() {
  Session s;
  return wm_running(s);
}

}  // namespace serindo::platform::x11
