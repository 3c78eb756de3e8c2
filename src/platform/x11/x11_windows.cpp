// The X11 backend's window references and the list of top-level windows:
// geometry with the window manager's frame, titles, and the system's half of
// each window verb (platform/desktop.h waits for the change).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/x11/x11_connection.h"

namespace serindo::platform::x11 {
namespace {

// ICCCM WM_STATE values.
constexpr long kNormalState = 1;
// request_minimize and request_restore write these states themselves only when no window manager
// runs; otherwise WM_STATE is left to the manager.
constexpr long kIconicState = 3;
// _NET_WM_STATE actions, EWMH source indication "pager" (always honoured).
constexpr long kNetWmStateRemove = 0;
constexpr long kSourcePager = 2;

// Doubles as the existence test: many methods call it first and drop the result, because a zero
// status ends the call with WindowGoneError before any property is read or any request is sent.
XWindowAttributes attributes_of(Session& s, Window w) {
  XWindowAttributes attributes;
  Status ok = XGetWindowAttributes(s.d, w, &attributes);
  s.check("reading the window's attributes", w);
  if (!ok) throw WindowGoneError("the window " + hex(w) + " no longer exists");
  return attributes;
}

// The child list is Xlib's memory and is not needed here, so it is freed before the check and the
// throw; no way out of the function leaks it.
Window parent_of(Session& s, Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  Status ok = XQueryTree(s.d, w, &root, &parent, &children, &count);
  if (children) XFree(children);
  s.check("reading the window tree", w);
  if (!ok) throw WindowGoneError("the window " + hex(w) + " no longer exists");
  return parent;
}

// The root's child that holds w: the frame when a window manager reparented w.
Window frame_of(Session& s, Window w) {
  // With root > F > w this returns F; for a direct child of the root it returns w itself, which
  // box_of takes to mean there is no frame. The 64 steps bound the walk, since the tree can change
  // between two queries.
  Window current = w;
  for (int depth = 0; depth < 64; ++depth) {
    Window parent = parent_of(s, current);
    if (parent == s.root || parent == 0) return current;
    current = parent;
  }
  return current;
}

// The member order is that of _NET_FRAME_EXTENTS (left, right, top, bottom). box_of fills the
// struct by position, so reordering the members would swap sides silently.
struct Extents {
  long left = 0, right = 0, top = 0, bottom = 0;
};

// The outer box of w in screen pixels and what its frame adds on each side.
struct Box {
  Rect outer;
  Extents frame;
  // The X border of w itself, the same on all four sides. It is kept apart from the frame, and
  // request_resize has to subtract both.
  int border = 0;
};

// The position getters and request_resize share this calculation, so the size a caller reads and
// the size it asks for both mean the outer box.
Box box_of(Session& s, Window w) {
  XWindowAttributes attributes = attributes_of(s, w);
  int x = 0, y = 0;
  Window child = 0;
  // Translating the window's own (0, 0) gives root coordinates however deeply it was reparented;
  // attributes.x and y would be relative to the parent. The result is the corner inside the
  // border, hence the border subtractions below.
  XTranslateCoordinates(s.d, w, s.root, 0, 0, &x, &y, &child);
  s.check("reading the window's position", w);
  Box box;
  box.border = attributes.border_width;
  if (wm_running(s)) {
    auto extents = get_long_property(s, w, s.atoms->net_frame_extents, XA_CARDINAL);
    s.check("reading the window's frame", w);
    if (extents && extents->size() >= 4) {
      box.frame = {static_cast<long>((*extents)[0]), static_cast<long>((*extents)[1]), static_cast<long>((*extents)[2]),
                   static_cast<long>((*extents)[3])};
    } else if (Window frame = frame_of(s, w); frame != w) {
      // A window manager without EWMH: the frame window is the outer box.
      XWindowAttributes f = attributes_of(s, frame);
      // For example, an 800 x 600 window without border at (105, 125), in a borderless 810 x 630
      // frame at (100, 100): left is 105 - 100 = 5, top is 25, right is 910 - 905 = 5 and bottom
      // is 730 - 725 = 5.
      int inner_left = x - attributes.border_width, inner_top = y - attributes.border_width;
      int outer_w = attributes.width + 2 * attributes.border_width,
          outer_h = attributes.height + 2 * attributes.border_width;
      box.frame.left = inner_left - f.x;
      box.frame.top = inner_top - f.y;
      box.frame.right = (f.x + f.width + 2 * f.border_width) - (inner_left + outer_w);
      box.frame.bottom = (f.y + f.height + 2 * f.border_width) - (inner_top + outer_h);
    }
  }
  // X reports width and height without the border, so it is added on both sides. The example above
  // gives back left 105 - 0 - 5 = 100 and width 800 + 0 + 10 = 810.
  box.outer.left = x - box.border - static_cast<int>(box.frame.left);
  box.outer.top = y - box.border - static_cast<int>(box.frame.top);
  box.outer.width = attributes.width + 2 * box.border + static_cast<int>(box.frame.left + box.frame.right);
  box.outer.height = attributes.height + 2 * box.border + static_cast<int>(box.frame.top + box.frame.bottom);
  return box;
}

// Asks the window manager for something by a client message about w. The event goes to the root
// with both substructure masks, because that is where a manager listens. It is only a request:
// nothing here tells whether it was honoured.
void send_to_root(Session& s, Window w, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.serial = 0;
  event.xclient.send_event = True;
  event.xclient.display = s.d;
  event.xclient.window = w;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = l0;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(s.d, s.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// WM_STATE holds the state and an icon window, here None. Xlib takes format 32 data as an array of
// C long, even where long has 64 bits, so the element type must stay long. The property also lets
// find_client recognise the window after it is unmapped, which keeps a minimized window in the
// list when no manager runs.
void set_wm_state(Session& s, Window w, long state) {
  long data[2] = {state, static_cast<long>(None)};
  XChangeProperty(s.d, w, s.atoms->wm_state, s.atoms->wm_state, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(data), 2);
}

// Latin-1 bytes equal the first 256 code points, so each byte from 0x80 up becomes two: 0xE9 gives
// 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9. The loop variable must be unsigned, or a signed char
// would pass the < 0x80 test for every byte.
std::string latin1_to_utf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Holds just the window id and caches nothing: each call that asks the server makes its own
// Session and reads the present state. The window can vanish between two calls, so a reference
// that worked before may throw WindowGoneError.
class X11Window final : public WindowRef {
 public:
  explicit X11Window(Window window) : w_(window) {}

  // Tries the UTF-8 _NET_WM_NAME first, then the older WM_NAME, whose encoding decides the
  // conversion. A window with neither has an empty title, which is not an error.
  std::string title() const override {
    Session s;
    attributes_of(s, w_);
    auto name = get_text_property(s, w_, s.atoms->net_wm_name, s.atoms->utf8_string);
    s.check("reading the window's title", w_);
    if (name) return *name;
    XTextProperty property{};
    Status ok = XGetWMName(s.d, w_, &property);
    s.check("reading the window's title", w_);
    if (!ok || !property.value) return {};
    std::string raw(reinterpret_cast<char*>(property.value), property.nitems);
    std::string result;
    if (property.encoding == XA_STRING) {
      result = latin1_to_utf8(raw);
    } else if (property.encoding == s.atoms->utf8_string) {
      result = raw;
    } else {
      char** list = nullptr;
      int count = 0;
      // A positive result counts characters that could not be converted and still comes with a
      // list, so only negative values fall back to the raw bytes. The property may hold several
      // strings; they are joined without a separator.
      if (Xutf8TextPropertyToTextList(s.d, &property, &list, &count) >= Success && list) {
        for (int i = 0; i < count; ++i) result += list[i];
        XFreeStringList(list);
      } else {
        result = raw;
      }
    }
    XFree(property.value);
    return result;
  }

  std::uint64_t handle() const override { return w_; }

  // Returns 0 when the window carries no _NET_WM_PID, so 0 means unknown and not a process.
  std::uint32_t process_id() const override {
    Session s;
    attributes_of(s, w_);
    auto pid = get_long_property(s, w_, s.atoms->net_wm_pid, XA_CARDINAL);
    s.check("reading the window's process id", w_);
    return pid && !pid->empty() ? static_cast<std::uint32_t>((*pid)[0]) : 0;
  }

  // Each getter measures the window anew, so four calls in a row can mix two positions if the
  // window moves in between.
  int left() const override { return outer().left; }
  int top() const override { return outer().top; }
  int width() const override { return outer().width; }
  int height() const override { return outer().height; }

  bool is_active() const override {
    Session s;
    attributes_of(s, w_);
    if (Ewmh(s).supports(s.atoms->net_active_window)) {
      auto active = get_long_property(s, s.root, s.atoms->net_active_window, XA_WINDOW);
      s.check("reading the active window");
      return active && !active->empty() && (*active)[0] == w_;
    }
    // Without the manager's word, the window is active when the keyboard focus is on it or on a
    // descendant: the loop climbs from the focus towards the root. A window that vanishes on the
    // way gives false, not an exception.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(s.d, &focus, &revert);
    s.check("reading the input focus");
    // The focus may sit on a child of the window.
    for (int depth = 0; depth < 64 && focus != None && focus != PointerRoot && focus != s.root; ++depth) {
      if (focus == w_) return true;
      Window root = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      Status ok = XQueryTree(s.d, focus, &root, &parent, &children, &count);
      if (children) XFree(children);
      if (s.take_error() || !ok) return false;
      focus = parent;
    }
    return false;
  }

  bool is_minimized() const override {
    Session s;
    // IsUnviewable counts too, so a mapped window inside an unmapped ancestor is reported as
    // minimized, as is one that was never shown.
    return attributes_of(s, w_).map_state != IsViewable;
  }

  // Only a window manager maximizes (and keeps _NET_WM_STATE); without one
  // the property says nothing.
  bool is_maximized() const override {
    Session s;
    attributes_of(s, w_);
    if (!wm_running(s) || !Ewmh(s).supports(s.atoms->net_wm_state)) return false;
    auto state = get_long_property(s, w_, s.atoms->net_wm_state, XA_ATOM);
    s.check("reading the window's state", w_);
    if (!state) return false;
    // One axis is enough: a window maximized only vertically counts as maximized. request_restore
    // accordingly removes both atoms.
    for (unsigned long atom : *state)
      if (atom == s.atoms->net_wm_state_max_vert || atom == s.atoms->net_wm_state_max_horz) return true;
    return false;
  }

 protected:
  void request_activate() override {
    Session s;
    XWindowAttributes attributes = attributes_of(s, w_);
    if (!Ewmh(s).supports(s.atoms->net_active_window)) {
      // XSetInputFocus fails with an X error on a window that is not viewable, so this is refused
      // up front with a readable reason.
      if (attributes.map_state != IsViewable)
        throw PlatformError("cannot activate the window " + hex(w_) + ": it is not shown");
      // Stacking order holds among siblings, so the root's child is raised; raising a nested
      // window would not lift it above other top-level windows. The focus still goes to the window
      // itself.
      XRaiseWindow(s.d, frame_of(s, w_));
      XSetInputFocus(s.d, w_, RevertToParent, CurrentTime);
    } else {
      send_to_root(s, w_, s.atoms->net_active_window, kSourcePager, CurrentTime, 0, 0, 0);
    }
    s.check("activating the window", w_);
  }

  void request_minimize() override {
    Session s;
    attributes_of(s, w_);
    if (wm_running(s)) {
      XIconifyWindow(s.d, w_, s.screen());
    } else {
      // XIconifyWindow merely sends a message for a window manager to act on. With none running,
      // the window is unmapped directly and its state recorded by hand.
      XUnmapWindow(s.d, w_);
      set_wm_state(s, w_, kIconicState);
    }
    s.check("minimizing the window", w_);
  }

  void request_restore() override {
    Session s;
    attributes_of(s, w_);
    if (wm_running(s)) {
      // One message can remove two states, so both maximized atoms go together. This undoes
      // maximizing; the mapping below undoes minimizing, so one call restores from either.
      if (Ewmh(s).supports(s.atoms->net_wm_state))
        send_to_root(s, w_, s.atoms->net_wm_state, kNetWmStateRemove, s.atoms->net_wm_state_max_vert,
                     s.atoms->net_wm_state_max_horz, kSourcePager, 0);
      XMapRaised(s.d, w_);
    } else {
      XMapRaised(s.d, w_);
      set_wm_state(s, w_, kNormalState);
    }
    s.check("restoring the window", w_);
  }

  // The arguments are the outer size, while XResizeWindow wants the size inside border and frame.
  // With frame sides of 5 and 5, top 25, bottom 5 and no border, 810 x 630 becomes 800 x 600.
  void request_resize(int width, int height) override {
    Session s;
    Box box = box_of(s, w_);
    long inner_w = width - box.frame.left - box.frame.right - 2L * box.border;
    long inner_h = height - box.frame.top - box.frame.bottom - 2L * box.border;
    // Tested while the values are still signed: the casts to unsigned further down would turn a
    // negative size into a huge one, and X rejects a size of zero.
    if (inner_w < 1 || inner_h < 1 || inner_w > 32767 || inner_h > 32767)
      throw PlatformError("cannot give the window " + hex(w_) + " the size " + std::to_string(width) + " x " +
                          std::to_string(height));
    // A window whose size hints exclude the size (a fixed-size window has
    // its minimum equal to its maximum) is not given it: a window manager
    // would keep the window as it is, and the wait would only run out.
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(s.d, w_, &hints, &supplied)) {
      // The hints speak of the inner size, so they are compared with inner_w and inner_h. A window
      // fixed at 800 x 600 refuses an inner width of 801 as above and 799 as below.
      const bool below = (hints.flags & PMinSize) && (inner_w < hints.min_width || inner_h < hints.min_height);
      const bool above = (hints.flags & PMaxSize) && hints.max_width > 0 && hints.max_height > 0 &&
                         (inner_w > hints.max_width || inner_h > hints.max_height);
      if (below || above)
        throw PlatformError(
            "the window " + hex(w_) + " cannot take the size " + std::to_string(width) + " x " +
            std::to_string(height) + ": its size hints allow " +
            ((hints.flags & PMinSize) ? std::to_string(hints.min_width) + " x " + std::to_string(hints.min_height)
                                      : std::string("any")) +
            " to " +
            ((hints.flags & PMaxSize) ? std::to_string(hints.max_width) + " x " + std::to_string(hints.max_height)
                                      : std::string("any")));
    }
    s.check("reading the window's size hints", w_);
    XResizeWindow(s.d, w_, static_cast<unsigned>(inner_w), static_cast<unsigned>(inner_h));
    s.check("resizing the window", w_);
  }

  void request_move(int left, int top) override {
    Session s;
    attributes_of(s, w_);
    if (wm_running(s) && Ewmh(s).supports(s.atoms->net_moveresize_window)) {
      // North-west gravity: the frame's top-left corner goes to (left, top).
      constexpr long kNorthWest = 1, kX = 1L << 8, kY = 1L << 9;
      // The flags are 1 + 256 + 512 + (2 << 12 = 8192) = 8961. The width and height bits stay
      // clear, so the two trailing zeros are ignored and the size is kept.
      send_to_root(s, w_, s.atoms->net_moveresize_window, kNorthWest | kX | kY | (kSourcePager << 12), left, top, 0, 0);
    } else {
      // ICCCM: a window manager reads the position as the frame's corner
      // (north-west gravity); without one it is the window's own corner.
      XMoveWindow(s.d, w_, left, top);
    }
    s.check("moving the window", w_);
  }

 private:
  Rect outer() const {
    Session s;
    return box_of(s, w_).outer;
  }

  Window w_;
};

// The client window inside a root child: the one that carries WM_STATE.
Window find_client(Session& s, Window w, int depth) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A length of 0 fetches no data: only the type matters, and it stays None when the property is
  // absent.
  XGetWindowProperty(s.d, w, s.atoms->wm_state, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data);
  if (data) XFree(data);
  // Errors are taken here and not thrown, since a window may vanish during the search; callers see
  // 0, the same as no client found.
  if (s.take_error()) return 0;
  if (type != None) return w;
  // Depth 0 is the root child itself, so the search looks at most three levels below it.
  if (depth >= 3) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  Status ok = XQueryTree(s.d, w, &root, &parent, &children, &n);
  if (s.take_error() || !ok) {
    if (children) XFree(children);
    return 0;
  }
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) found = find_client(s, children[i], depth + 1);
  if (children) XFree(children);
  return found;
}

}  // namespace

// Prefers the manager's own client list. Otherwise it walks the root's children and resolves each
// one to its client window, so the references name clients and not frames.
std::vector<WindowPtr> list_top_level_windows() {
  Session s;
  std::vector<WindowPtr> windows;
  if (Ewmh(s).supports(s.atoms->net_client_list)) {
    auto clients = get_long_property(s, s.root, s.atoms->net_client_list, XA_WINDOW);
    s.check("reading the client list");
    if (clients)
      for (unsigned long w : *clients) windows.push_back(std::make_shared<X11Window>(w));
    return windows;
  }
  // Decides what a root child without WM_STATE means: under a window manager it is no client and
  // is left out; without one, a visible child is listed as a window in its own right.
  bool managed = wm_running(s);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  Status ok = XQueryTree(s.d, s.root, &root, &parent, &children, &count);
  s.check("reading the window tree");
  if (!ok) throw PlatformError("cannot read the top-level windows");
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // A window may vanish while we look: leave it out.
    if (!XGetWindowAttributes(s.d, children[i], &attributes) || s.take_error()) continue;
    // Override-redirect windows, such as menus and tooltips, bypass the window manager, and
    // input-only windows show nothing; neither belongs in the list.
    if (attributes.override_redirect || attributes.c_class != InputOutput) continue;
    if (Window client = find_client(s, children[i], 0)) {
      windows.push_back(std::make_shared<X11Window>(client));
    } else if (!managed && attributes.map_state == IsViewable) {
      windows.push_back(std::make_shared<X11Window>(children[i]));
    }
  }
  if (children) XFree(children);
  return windows;
}

namespace {

// The reference list_top_level_windows hands out for a root child.
WindowPtr top_level_of_root_child(Session& s, Window child) {
  // Falls back to the root child itself when no client is found below it, so the result is never
  // null.
  Window client = find_client(s, child, 0);
  return std::make_shared<X11Window>(client ? client : child);
}

}  // namespace

// Returns null when nothing is active: the manager names no window, or the focus is on nothing, on
// the root or follows the pointer.
WindowPtr active_top_level_window() {
  Session s;
  if (Ewmh(s).supports(s.atoms->net_active_window)) {
    auto active = get_long_property(s, s.root, s.atoms->net_active_window, XA_WINDOW);
    s.check("reading the active window");
    if (!active || active->empty() || (*active)[0] == None) return nullptr;
    return std::make_shared<X11Window>((*active)[0]);
  }
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(s.d, &focus, &revert);
  s.check("reading the input focus");
  if (focus == None || focus == PointerRoot || focus == s.root) return nullptr;
  // Up from the focus (a child perhaps) to the root's child that holds it;
  // a window that goes away meanwhile holds nothing.
  Window current = focus;
  for (int depth = 0; depth < 64; ++depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Status ok = XQueryTree(s.d, current, &root, &parent, &children, &count);
    if (children) XFree(children);
    if (s.take_error() || !ok || parent == 0) return nullptr;
    // With root > F > C > focus, the walk stops at F; the search then goes back down from F to the
    // client, so a focused child is reported as its top-level window.
    if (parent == s.root) return top_level_of_root_child(s, current);
    current = parent;
  }
  return nullptr;
}

WindowPtr top_level_window_at(Point point) {
  Session s;
  int x = 0, y = 0;
  Window child = 0;
  // Translating from root to root leaves the coordinates unchanged; the call is made for child,
  // the mapped root child at that point. It is None over the bare root or outside the screen.
  XTranslateCoordinates(s.d, s.root, s.root, point.x, point.y, &x, &y, &child);
  s.check("finding the window at a point");
  if (child == None) return nullptr;
  return top_level_of_root_child(s, child);
}

}  // namespace serindo::platform::x11
