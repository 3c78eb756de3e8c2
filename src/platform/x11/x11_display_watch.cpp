// Display changes on X11: RandR's screen-change notice, read on a connection
// and a thread of the watch's own, so the toolkit's connection is untouched.
#include "platform/display_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

namespace serindo::platform {
namespace {

class X11DisplayWatch final : public DisplayWatch {
 public:
  X11DisplayWatch(Display* display, int event_base, int stop_read, int stop_write, std::function<void()> changed)
      : m_display(display),
        m_event_base(event_base),
        m_stop_read(stop_read),
        m_stop_write(stop_write),
        m_changed(std::move(changed)) {
    m_thread = std::thread([this] { run(); });
  }

  ~X11DisplayWatch() override {
    const char byte = 1;
    // The pipe is ours alone; a full pipe still wakes the thread.
    [[maybe_unused]] auto n = write(m_stop_write, &byte, 1);
    m_thread.join();
    XCloseDisplay(m_display);
    close(m_stop_read);
    close(m_stop_write);
  }

 private:
  // The watch's thread: the only user of m_display once it runs.
  void run() {
    pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_stop_read, POLLIN, 0}};
    for (;;) {
      while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == m_event_base + RRScreenChangeNotify) {
          XRRUpdateConfiguration(&event);
          m_changed();
        }
      }
      fds[0].revents = fds[1].revents = 0;
      if (poll(fds, 2, -1) < 0) continue;  // interrupted: ask again
      if (fds[1].revents != 0) return;
      if (fds[0].revents & (POLLERR | POLLHUP)) return;  // the server went away
    }
  }

  Display* m_display;
  int m_event_base;
  int m_stop_read;
  int m_stop_write;
  std::function<void()> m_changed;
  std::thread m_thread;
};

}  // namespace

std::unique_ptr<DisplayWatch> watch_display_changes(std::function<void()> changed) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base)) {
    XCloseDisplay(display);
    return nullptr;
  }
  XRRSelectInput(display, DefaultRootWindow(display), RRScreenChangeNotifyMask);
  XSync(display, False);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<X11DisplayWatch>(display, event_base, pipe_fds[0], pipe_fds[1], std::move(changed));
}

}  // namespace serindo::platform
