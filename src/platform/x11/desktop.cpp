// Window management and desktop automation on X11. Threads, errors and the
// window manager: see x11_desktop.h.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "platform/x11/x11_desktop.h"

// XESetWireToError; last, since it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace serindo::platform {
namespace {

// ICCCM WM_STATE values.
constexpr long kNormalState = 1;
// Written by minimize() when no window manager runs to keep WM_STATE itself.
constexpr long kIconicState = 3;
// _NET_WM_STATE actions, EWMH source indication "pager" (always honoured).
constexpr long kNetWmStateRemove = 0;
// Goes into the source field of each client message; move() shifts it into the flag bits instead.
constexpr long kSourcePager = 2;

// Atom numbers are assigned by the server and stay fixed while it runs, so Session::open() interns
// them once and later verbs only compare and pass them.
struct Atoms {
  Atom net_supporting_wm_check, net_supported, net_client_list, net_active_window, net_wm_name, utf8_string,
      net_frame_extents, net_moveresize_window, net_wm_state, net_wm_state_max_vert, net_wm_state_max_horz, wm_state,
      compound_text;
};

// The facility's one connection. `mutex` guards every field and every Xlib
// call on `display`; it is held by a Session for the length of one verb.
struct Connection {
  // Not recursive: a thread that already holds a Session must not create another, or it blocks on
  // itself. Helpers therefore take a Session&, and verbs that wait close theirs first.
  std::mutex mutex;
  // Null until the first Session opens it; Session::open() uses this as its "already connected"
  // test.
  Display* display = nullptr;
  Window root = 0;
  int screen = 0;
  bool xtest = false;
  Atoms atoms{};
};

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
  // Only the first error is kept, because later ones are often just consequences of it. Code 0
  // means nothing is pending; X error codes start at 1.
  if (g_pending.code == 0) {
    g_pending.code = error->error_code;
    g_pending.request = error->request_code;
  }
  return False;  // handled: not handed on to the error handler
}

std::string hex(unsigned long id) {
  char buf[32];
  // At most 19 characters with a 64-bit long: "0x", 16 digits and the terminator.
  std::snprintf(buf, sizeof buf, "0x%lx", id);
  return buf;
}

// One verb's hold on the connection: the lock, an open display and our error
// handler, for as long as it lives.
class Session {
 public:
  // conn_ is declared before lock_, so it is bound before its mutex is locked. If open() throws,
  // the lock member is still destroyed and the mutex released, although ~Session does not run.
  Session() : conn_(connection()), lock_(conn_.mutex) {
    open();
    d = conn_.display;
    root = conn_.root;
    atoms = &conn_.atoms;
    // Each verb starts with no pending error, so whatever opening the display may have left is not
    // blamed on the verb's first request.
    g_pending = {};
  }
  ~Session() {
    // Errors arrive asynchronously. Syncing here, while the lock is still held, makes late errors
    // of this verb land now and be dropped; lock_ is released only after this body ends.
    XSync(d, False);
    g_pending = {};
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Waits for the server to answer everything sent so far and hands back the
  // first error since the last call (0 = none), forgetting it.
  int take_error() {
    // Xlib buffers requests, so without this round trip an error from a request just sent could
    // still be on its way and would be read as success.
    XSync(d, False);
    int code = g_pending.code;
    // Kept apart from the return value because the next line clears the record and check() still
    // needs the request number for its message.
    last_request_ = g_pending.request;
    g_pending = {};
    return code;
  }

  // Throws for the first error since the last call: WindowGoneError for
  // BadWindow, PlatformError for any other.
  void check(const std::string& what, unsigned long window = 0) {
    int code = take_error();
    int request = last_request_;
    if (code == 0) return;
    // A window can be destroyed by its owner at any moment, so this case has its own exception
    // type that callers can tell from a real failure.
    if (code == BadWindow) throw WindowGoneError("the window " + hex(window) + " no longer exists");
    char text[256] = {};
    XGetErrorText(d, code, text, sizeof text);
    throw PlatformError(what + " failed: X error " + text + " (request " + std::to_string(request) + ")");
  }

  bool xtest() const { return conn_.xtest; }
  int screen() const { return conn_.screen; }

  Display* d = nullptr;
  Window root = 0;
  const Atoms* atoms = nullptr;

 private:
  // Runs under the mutex, so two threads cannot both open the display. On failure conn_.display
  // stays null, and the next Session tries again.
  void open() {
    if (conn_.display) return;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
      const char* name = std::getenv("DISPLAY");
      throw PlatformError(std::string("cannot open the X display \"") + (name ? name : "") + "\"");
    }
    // Installed before the requests below, so their errors are caught too. Code 0 is skipped
    // because it is not an error.
    for (int code = 1; code < 256; ++code) XESetWireToError(display, code, on_wire_error);
    conn_.display = display;
    conn_.screen = DefaultScreen(display);
    conn_.root = RootWindow(display, conn_.screen);
    int event_base, error_base, major, minor;
    // The four outputs are required by the call but not used; only the presence of the extension
    // matters, and click() checks it.
    conn_.xtest = XTestQueryExtension(display, &event_base, &error_base, &major, &minor);
    // False means the atom is created when no client has named it yet, so a valid name gives a
    // real atom rather than None.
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
    a.compound_text = intern("COMPOUND_TEXT");
  }

  Connection& conn_;
  std::lock_guard<std::mutex> lock_;
  int last_request_ = 0;
};

// A property of format 8 (type AnyPropertyType accepts any), or nothing.
std::optional<std::string> get_text_property(Session& s, Window w, Atom property, Atom type) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so 1L << 24 allows up to 64 MiB, which reads a property in one
  // request.
  int status = XGetWindowProperty(s.d, w, property, 0, 1L << 24, False, type, &actual_type, &actual_format, &count,
                                  &after, &data);
  std::optional<std::string> result;
  // A missing property is reported as Success with type None, so the status alone does not prove
  // that there is a value.
  if (status == Success && actual_type != None && actual_format == 8 && data)
    result = std::string(reinterpret_cast<char*>(data), count);
  // Xlib allocates the buffer, and the result holds its own copy, so it is released on every path
  // that reaches here.
  if (data) XFree(data);
  return result;
}

// A property of format 32 as its values (Xlib hands them out as longs), or nothing.
std::optional<std::vector<unsigned long>> get_long_property(Session& s, Window w, Atom property, Atom type) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(s.d, w, property, 0, 1L << 24, False, type, &actual_type, &actual_format, &count,
                                  &after, &data);
  std::optional<std::vector<unsigned long>> result;
  if (status == Success && actual_type != None && actual_format == 32 && data) {
    // Xlib stores format 32 items as C longs, 8 bytes each on 64-bit Linux, so reading them as
    // 32-bit integers would split each value in two.
    auto* values = reinterpret_cast<unsigned long*>(data);
    result = std::vector<unsigned long>(values, values + count);
  }
  if (data) XFree(data);
  return result;
}

// Only one client at a time may select SubstructureRedirect on the root, and that client is the
// window manager. all_event_masks joins the masks of all clients, so this sees another program's
// selection.
bool wm_running(Session& s) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(s.d, s.root, &attributes)) return false;
  return (attributes.all_event_masks & SubstructureRedirectMask) != 0;
}

// What the running EWMH window manager says it supports; empty without one.
class Ewmh {
 public:
  // Each early return leaves supported_ empty, so supports() answers false for everything and
  // callers take their path without EWMH. Each read is followed by take_error(), so a failure here
  // does not surface in the caller's next check().
  explicit Ewmh(Session& s) {
    auto check = get_long_property(s, s.root, s.atoms->net_supporting_wm_check, XA_WINDOW);
    if (s.take_error() || !check || check->empty()) return;
    Window child = (*check)[0];
    // A live window manager's check window carries the same property pointing to itself. A root
    // property left by one that has exited names a window that is gone or fails this comparison.
    auto again = get_long_property(s, child, s.atoms->net_supporting_wm_check, XA_WINDOW);
    if (s.take_error() || !again || again->empty() || (*again)[0] != child) return;  // a stale check window
    auto supported = get_long_property(s, s.root, s.atoms->net_supported, XA_ATOM);
    if (s.take_error() || !supported) return;
    supported_ = std::move(*supported);
  }
  bool supports(Atom atom) const {
    for (unsigned long a : supported_)
      if (a == atom) return true;
    return false;
  }

 private:
  std::vector<unsigned long> supported_;
};

// Besides reading attributes, this is how the verbs test that the window still exists: it throws
// WindowGoneError if not, and some callers ignore the returned value.
XWindowAttributes attributes_of(Session& s, Window w) {
  XWindowAttributes attributes;
  Status ok = XGetWindowAttributes(s.d, w, &attributes);
  s.check("reading the window's attributes", w);
  if (!ok) throw WindowGoneError("the window " + hex(w) + " no longer exists");
  return attributes;
}

Window parent_of(Session& s, Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  Status ok = XQueryTree(s.d, w, &root, &parent, &children, &count);
  // Freed before check(), which may throw; only the parent is wanted.
  if (children) XFree(children);
  s.check("reading the window tree", w);
  if (!ok) throw WindowGoneError("the window " + hex(w) + " no longer exists");
  return parent;
}

// The root's child that holds w: the frame when a window manager reparented w.
Window frame_of(Session& s, Window w) {
  Window current = w;
  // The bound guarantees an end even if the tree is rearranged between the queries, each of which
  // is a separate round trip.
  for (int depth = 0; depth < 64; ++depth) {
    Window parent = parent_of(s, current);
    if (parent == s.root || parent == 0) return current;
    current = parent;
  }
  return current;
}

// The fields stand in the order of the _NET_FRAME_EXTENTS values (left, right, top, bottom), which
// box_of() relies on when it fills them by position.
struct Extents {
  long left = 0, right = 0, top = 0, bottom = 0;
};

// The outer box of w in screen pixels and what its frame adds on each side.
struct Box {
  Rect outer;
  Extents frame;
  int border = 0;
};

// Starts from the client area's position and size, finds what the frame adds on each side, and
// builds the outer box from both. resize() uses the same frame numbers in reverse, so the two must
// agree.
Box box_of(Session& s, Window w) {
  XWindowAttributes attributes = attributes_of(s, w);
  int x = 0, y = 0;
  Window child = 0;
  // Maps the window's own (0, 0), which lies inside its border, to root coordinates. The
  // attributes' x and y would not do, as they are relative to the parent, which may be a frame.
  XTranslateCoordinates(s.d, w, s.root, 0, 0, &x, &y, &child);
  s.check("reading the window's position", w);
  Box box;
  box.border = attributes.border_width;
  // Without a window manager there is no frame: the extents stay zero and the outer box is the
  // window plus its border.
  if (wm_running(s)) {
    auto extents = get_long_property(s, w, s.atoms->net_frame_extents, XA_CARDINAL);
    s.check("reading the window's frame", w);
    if (extents && extents->size() >= 4) {
      box.frame = {static_cast<long>((*extents)[0]), static_cast<long>((*extents)[1]), static_cast<long>((*extents)[2]),
                   static_cast<long>((*extents)[3])};
    } else if (Window frame = frame_of(s, w); frame != w) {
      // A window manager without EWMH: the frame window is the outer box.
      XWindowAttributes f = attributes_of(s, frame);
      int inner_left = x - attributes.border_width, inner_top = y - attributes.border_width;
      int outer_w = attributes.width + 2 * attributes.border_width,
          outer_h = attributes.height + 2 * attributes.border_width;
      // For example, a 400 x 300 client without border at (104, 124) inside a borderless 408 x 328
      // frame at (100, 100) gives left 4, top 24, right 508 - 504 = 4 and bottom 428 - 424 = 4.
      // The sums below then return the frame's own box.
      box.frame.left = inner_left - f.x;
      box.frame.top = inner_top - f.y;
      box.frame.right = (f.x + f.width + 2 * f.border_width) - (inner_left + outer_w);
      box.frame.bottom = (f.y + f.height + 2 * f.border_width) - (inner_top + outer_h);
    }
  }
  box.outer.left = x - box.border - static_cast<int>(box.frame.left);
  box.outer.top = y - box.border - static_cast<int>(box.frame.top);
  box.outer.width = attributes.width + 2 * box.border + static_cast<int>(box.frame.left + box.frame.right);
  box.outer.height = attributes.height + 2 * box.border + static_cast<int>(box.frame.top + box.frame.bottom);
  return box;
}

// EWMH requests to the window manager are client messages about w sent to the root window. The
// event mask selects the window manager, which listens there for substructure events; success only
// means the message was sent, not that it was acted on.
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

void set_wm_state(Session& s, Window w, long state) {
  // Format 32 data must be passed as longs whatever their size. The second item is the icon
  // window, of which there is none.
  long data[2] = {state, static_cast<long>(None)};
  XChangeProperty(s.d, w, s.atoms->wm_state, s.atoms->wm_state, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(data), 2);
}

// Latin-1 codes equal the first 256 Unicode code points, so each byte from 0x80 up becomes two
// UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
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

// Polls `done` (each poll takes the connection on its own) until it holds or
// ten seconds have passed: a window manager on a busy machine can take
// seconds to act on a request, and the caller reads the result right after.
// The connection is free between polls.
bool wait_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (true) {
    // Tested before the deadline, so the condition is checked at least once and also after the
    // last sleep.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Holds nothing but the window's id, so it neither owns the window nor keeps it alive. Verbs open
// their own Session and look the window up again, which is how a closed window shows up as
// WindowGoneError.
class X11Window final : public WindowRef {
 public:
  explicit X11Window(Window window) : w_(window) {}

  std::string title() const override {
    Session s;
    attributes_of(s, w_);
    // The UTF-8 name is preferred; the older WM_NAME below is read only when this one is missing,
    // and its encoding has to be worked out.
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
      // Negative results are failures, while a positive one counts characters that could not be
      // converted. Accepting those keeps a partly readable title; on failure the raw bytes are
      // returned.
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

  // Each of these four getters measures the window anew, so values read one after the other may
  // come from different moments if the window is being moved.
  int left() const override { return outer().left; }
  int top() const override { return outer().top; }
  int width() const override { return outer().width; }
  int height() const override { return outer().height; }

  bool is_active() const override {
    Session s;
    attributes_of(s, w_);
    // Where the window manager publishes the active window, its answer decides. The input focus is
    // consulted only without that support.
    if (Ewmh(s).supports(s.atoms->net_active_window)) {
      auto active = get_long_property(s, s.root, s.atoms->net_active_window, XA_WINDOW);
      s.check("reading the active window");
      return active && !active->empty() && (*active)[0] == w_;
    }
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
      // The focused window may vanish during the walk; that counts as "not active" rather than as
      // an error.
      if (s.take_error() || !ok) return false;
      focus = parent;
    }
    return false;
  }

  void activate() override {
    {
      Session s;
      XWindowAttributes attributes = attributes_of(s, w_);
      // With no window manager to ask, the window is raised and focused directly. The server
      // refuses focus to a window that is not viewable, hence the check first.
      if (!Ewmh(s).supports(s.atoms->net_active_window)) {
        if (attributes.map_state != IsViewable)
          throw PlatformError("cannot activate the window " + hex(w_) + ": it is not shown");
        // Stacking order applies among siblings, so it is the frame under the root that must be
        // raised; raising the client would only reorder it inside its frame.
        XRaiseWindow(s.d, frame_of(s, w_));
        XSetInputFocus(s.d, w_, RevertToParent, CurrentTime);
        s.check("activating the window", w_);
        return;
      }
      send_to_root(s, w_, s.atoms->net_active_window, kSourcePager, CurrentTime, 0, 0, 0);
      s.check("activating the window", w_);
    }
    // The message is only a request that the window manager may refuse, so success is judged by
    // the result. Unlike the other waits, a timeout here is an error.
    if (!wait_until([this] { return is_active(); }))
      throw PlatformError("the window manager did not activate the window " + hex(w_));
  }

  void minimize() override {
    bool managed = false;
    {
      Session s;
      attributes_of(s, w_);
      managed = wm_running(s);
      if (managed) {
        XIconifyWindow(s.d, w_, s.screen());
      } else {
        // Nobody else maintains WM_STATE in this case, so it is written here. It also lets
        // find_client() recognise the window, so list_windows() can still list it while it is
        // unmapped.
        XUnmapWindow(s.d, w_);
        set_wm_state(s, w_, kIconicState);
      }
      s.check("minimizing the window", w_);
    }
    // Iconifying is left to the window manager and takes time; a timeout is not reported. Without
    // one, the unmap is already done once check() has synced.
    if (managed) wait_until([this] { return !viewable(); });
  }

  void restore() override {
    bool managed = false;
    {
      Session s;
      attributes_of(s, w_);
      managed = wm_running(s);
      if (managed) {
        // Clears both maximized states in one message, so the window comes back at its normal size
        // and not only visible.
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
    if (managed) wait_until([this] { return viewable(); });
  }

  void resize(int width, int height) override {
    {
      Session s;
      Box box = box_of(s, w_);
      // The caller gives the outer size, but X resizes the client area. With side frames of 4 and
      // a border of 1, a width of 800 leaves 800 - 4 - 4 - 2 = 790.
      long inner_w = width - box.frame.left - box.frame.right - 2L * box.border;
      long inner_h = height - box.frame.top - box.frame.bottom - 2L * box.border;
      // X rejects a zero size, and a negative one would turn into a huge number in the unsigned
      // casts below.
      if (inner_w < 1 || inner_h < 1 || inner_w > 32767 || inner_h > 32767)
        throw PlatformError("cannot give the window " + hex(w_) + " the size " + std::to_string(width) + " x " +
                            std::to_string(height));
      XResizeWindow(s.d, w_, static_cast<unsigned>(inner_w), static_cast<unsigned>(inner_h));
      s.check("resizing the window", w_);
    }
    // A window manager may apply size limits or steps of its own, so the exact size may never be
    // reached; the wait then runs out after ten seconds without an error.
    wait_until([&] {
      Rect r = outer();
      return r.width == width && r.height == height;
    });
  }

  void move(int left, int top) override {
    {
      Session s;
      attributes_of(s, w_);
      if (wm_running(s) && Ewmh(s).supports(s.atoms->net_moveresize_window)) {
        // North-west gravity: the frame's top-left corner goes to (left, top).
        constexpr long kNorthWest = 1, kX = 1L << 8, kY = 1L << 9;
        // The first value packs gravity, flags and source: 1 + 256 + 512 + (2 << 12) = 8961. Only
        // the x and y flags are set, so the zeros sent as width and height are ignored.
        send_to_root(s, w_, s.atoms->net_moveresize_window, kNorthWest | kX | kY | (kSourcePager << 12), left, top, 0,
                     0);
      } else {
        // ICCCM: a window manager reads the position as the frame's corner
        // (north-west gravity); without one it is the window's own corner.
        XMoveWindow(s.d, w_, left, top);
      }
      s.check("moving the window", w_);
    }
    wait_until([&] {
      Rect r = outer();
      return r.left == left && r.top == top;
    });
  }

 private:
  Rect outer() const {
    Session s;
    return box_of(s, w_).outer;
  }
  // IsViewable requires the window and all its ancestors to be mapped, so a client whose frame was
  // unmapped counts as hidden too.
  bool viewable() const {
    Session s;
    return attributes_of(s, w_).map_state == IsViewable;
  }

  Window w_;
};

// The client window inside a root child: the one that carries WM_STATE.
Window find_client(Session& s, Window w, int depth) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A length of 0 fetches no data, only the property's type, which is None when the window has no
  // WM_STATE.
  XGetWindowProperty(s.d, w, s.atoms->wm_state, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data);
  if (data) XFree(data);
  if (s.take_error()) return 0;
  if (type != None) return w;
  // The root's child is depth 0, so the search goes at most three levels below it, enough for
  // nested frames without walking through an application's whole widget tree.
  if (depth >= 3) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  Status ok = XQueryTree(s.d, w, &root, &parent, &children, &n);
  if (s.take_error() || !ok) {
    if (children) XFree(children);
    return 0;
  }
  Window found = 0;
  // Depth first, stopping at the first match. A window that vanishes on the way yields 0, and the
  // search moves on to its siblings.
  for (unsigned int i = 0; i < n && !found; ++i) found = find_client(s, children[i], depth + 1);
  if (children) XFree(children);
  return found;
}

class X11Desktop final : public Desktop {
 public:
  std::vector<WindowPtr> list_windows() override {
    Session s;
    std::vector<WindowPtr> windows;
    // The window manager's own list is used as it stands when available. Otherwise the root's
    // children are searched, where a managed client may sit inside a frame.
    if (Ewmh(s).supports(s.atoms->net_client_list)) {
      auto clients = get_long_property(s, s.root, s.atoms->net_client_list, XA_WINDOW);
      s.check("reading the client list");
      if (clients)
        for (unsigned long w : *clients) windows.push_back(std::make_shared<X11Window>(w));
      return windows;
    }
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
      // windows of class InputOnly show nothing.
      if (attributes.override_redirect || attributes.c_class != InputOutput) continue;
      // Lists the client and not the frame around it, so that titles, moves and focus address the
      // application's own window.
      if (Window client = find_client(s, children[i], 0)) {
        windows.push_back(std::make_shared<X11Window>(client));
      } else if (!managed && attributes.map_state == IsViewable) {
        windows.push_back(std::make_shared<X11Window>(children[i]));
      }
    }
    if (children) XFree(children);
    return windows;
  }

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

  void click(int x, int y) override {
    Session s;
    if (!s.xtest()) throw PlatformError("the X server offers no XTest extension: synthetic clicks are not possible");
    Rect screen = screen_rect(s);
    // The last valid point is (width - 1, height - 1), as coordinates start at 0.
    if (x < 0 || y < 0 || x >= screen.width || y >= screen.height)
      throw PlatformError("cannot click at (" + std::to_string(x) + ", " + std::to_string(y) +
                          "): the point lies outside the screen");
    // Lets a user stop running automation by pushing the pointer into the corner. It must be
    // tested before the motion event below moves the pointer away.
    if (query_pointer(s) == Point{0, 0})
      throw PointerAbortError("pointer abort: the pointer sits in the top-left screen corner (0, 0)");
    // Motion, press and release are queued in this order without delay, so the button goes down at
    // the new position. check() then syncs, which sends them and reports errors.
    XTestFakeMotionEvent(s.d, s.screen(), x, y, CurrentTime);
    XTestFakeButtonEvent(s.d, 1, True, CurrentTime);
    XTestFakeButtonEvent(s.d, 1, False, CurrentTime);
    s.check("clicking");
  }

  Image capture(const Rect& region) override {
    if (region.width <= 0 || region.height <= 0)
      throw PlatformError("cannot capture an empty region (" + std::to_string(region.width) + " x " +
                          std::to_string(region.height) + ")");
    Session s;
    Rect screen = screen_rect(s);
    // Subtracting on the screen's side avoids an overflow in left + width. A region wider than the
    // screen makes the right side negative, so it is refused even at left 0.
    if (region.left < 0 || region.top < 0 || region.left > screen.width - region.width ||
        region.top > screen.height - region.height)
      throw PlatformError("cannot capture the region (" + std::to_string(region.left) + ", " +
                          std::to_string(region.top) + ", " + std::to_string(region.width) + ", " +
                          std::to_string(region.height) + "): it does not lie within the screen (" +
                          std::to_string(screen.width) + " x " + std::to_string(screen.height) + ")");
    XImage* image = XGetImage(s.d, s.root, region.left, region.top, static_cast<unsigned>(region.width),
                              static_cast<unsigned>(region.height), AllPlanes, ZPixmap);
    // Taken rather than checked, so that an image returned along with an error can be destroyed
    // before the throw.
    int error = s.take_error();
    if (!image || error) {
      if (image) XDestroyImage(image);
      throw PlatformError("the screen capture failed");
    }
    Image out;
    out.width = region.width;
    out.height = region.height;
    // The cast comes first, so the product is computed in size_t and not in int. Four bytes per
    // pixel, with no padding between rows.
    out.bgra.resize(static_cast<std::size_t>(region.width) * region.height * 4);
    convert(image, out);
    XDestroyImage(image);
    return out;
  }

 private:
  static Point query_pointer(Session& s) {
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    XQueryPointer(s.d, s.root, &root, &child, &root_x, &root_y, &win_x, &win_y, &mask);
    s.check("reading the pointer position");
    return {root_x, root_y};
  }

  // Asked at each use: the screen size may change while the program runs.
  static Rect screen_rect(Session& s) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(s.d, s.root, &root, &x, &y, &width, &height, &border, &depth);
    s.check("reading the screen size");
    return {0, 0, static_cast<int>(width), static_cast<int>(height)};
  }

  // Counts the zero bits below the mask: 0xff00 gives 8. An empty mask gives 0 instead of looping
  // forever.
  static int shift_of(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return shift;
  }
  static std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = shift_of(mask);
    unsigned long max = mask >> shift;
    unsigned long value = (pixel & mask) >> shift;
    // Stretches narrower channels to 0..255. For a 5-bit channel max is 31, so 31 becomes 255 and
    // 16 becomes 16 * 255 / 31 = 131, rounded down.
    return static_cast<std::uint8_t>(max == 255 ? value : value * 255 / max);
  }

  static void convert(XImage* image, Image& out) {
    const int w = out.width, h = out.height;
    std::uint8_t* dst = out.bgra.data();
    // With 32-bit little-endian pixels and these masks, memory already holds blue, green, red and
    // a spare byte, which is the output's layout, so rows can be copied whole.
    bool plain = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
                 image->green_mask == 0xff00 && image->blue_mask == 0xff;
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = dst + static_cast<std::size_t>(y) * w * 4;
      if (plain) {
        // Copied row by row because the source advances by bytes_per_line, which may include
        // padding, while the output is packed.
        std::memcpy(row, image->data + static_cast<std::size_t>(y) * image->bytes_per_line,
                    static_cast<std::size_t>(w) * 4);
        // The fourth byte of such a pixel carries no colour and may hold anything, so it is set to
        // opaque.
        for (int x = 0; x < w; ++x) row[x * 4 + 3] = 255;
      } else {
        for (int x = 0; x < w; ++x) {
          // The slow path for other depths, masks or byte orders: XGetPixel hides the image's
          // layout, and the masks pick out the channels.
          unsigned long pixel = XGetPixel(image, x, y);
          row[x * 4 + 0] = channel(pixel, image->blue_mask);
          row[x * 4 + 1] = channel(pixel, image->green_mask);
          row[x * 4 + 2] = channel(pixel, image->red_mask);
          row[x * 4 + 3] = 255;
        }
      }
    }
  }
};

}  // namespace

Desktop& desktop() {
  // Created at the first call, safely even from several threads, and not destroyed, so it stays
  // usable while other statics go. No display is opened here; the first verb's Session does that.
  static X11Desktop* instance = new X11Desktop;
  return *instance;
}

namespace x11 {

bool window_manager_running() {
  // Opens the display if no verb has done so yet, so this throws PlatformError when there is no X
  // server to reach.
  Session s;
  return wm_running(s);
}

}  // namespace x11

}  // namespace serindo::platform
