#pragma once

// A scripted desktop for tests that need no display: a screen of a chosen
// size whose pixels are served from the current "screen" image (a test swaps
// it as the program clicks, to script what the program sees next), a pointer
// that stays where the test puts it, windows that obey every verb at once,
// and a record of every click. Not thread-safe beyond what its users need:
// a scan worker and its test take turns (the test only looks once the scan
// has ended).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace serindo::testsupport {

class FakeDesktop;

// A top-level window of the fake desktop: its box changes when it is moved or
// resized, it is active once activated (and then the only active one, raised
// above every window that is not always on top), and every verb throws
// WindowGoneError once the test has closed it.
class FakeWindow final : public platform::WindowRef {
 public:
  FakeWindow(std::string title, std::uint64_t handle, platform::Rect box)
      : title_(std::move(title)), handle_(handle), box_(box) {}

  std::string title() const override;
  std::uint64_t handle() const override { return handle_; }
  std::uint32_t process_id() const override { return checked().process_id_; }
  int left() const override { return checked().box_.left; }
  int top() const override { return checked().box_.top; }
  int width() const override { return checked().box_.width; }
  int height() const override { return checked().box_.height; }
  bool is_active() const override { return checked().active_; }
  bool is_minimized() const override { return checked().minimized_; }
  bool is_maximized() const override { return checked().maximized_; }

  // Test side.
  void close() { gone_ = true; }
  // The system refuses activation outright (PlatformError from the request).
  void refuse_activation(bool refuse) { refuse_activation_ = refuse; }
  // Requests are taken but nothing changes: the verbs' wait runs out.
  void ignore_requests(bool ignore) { ignore_requests_ = ignore; }
  void set_settle_deadline(std::chrono::milliseconds d) { deadline_ = d; }
  void set_active(bool active) { active_ = active; }
  void set_process_id(std::uint32_t pid) { process_id_ = pid; }
  // Always on top (WS_EX_TOPMOST): no activation of another window puts
  // that one above it.
  void set_topmost(bool topmost) { topmost_ = topmost; }
  // A disabled window (EnableWindow FALSE): window_at passes over it, as
  // WindowFromPoint does.
  void set_enabled(bool enabled) { enabled_ = enabled; }
  void set_maximized(bool maximized) { maximized_ = maximized; }
  // The window never becomes the active one: activation is refused, and a
  // restore shows it without activating it (as Windows may activate the
  // next window in z-order instead).
  void stay_inactive(bool inactive) { stay_inactive_ = inactive; }
  // The size the window takes when asked for one (a fixed-size window keeps
  // its own); the verb's wait then runs out.
  void set_size_rule(std::function<platform::Size(platform::Size)> rule) { size_rule_ = std::move(rule); }
  platform::Rect box() const { return box_; }
  // Every verb requested, in order ("activate", "minimize", "restore",
  // "resize 1600x1005", "move 10,10"). A restore shows a minimized window
  // as it was before (maximized perhaps), and ends a shown one's maximized
  // state.
  std::vector<std::string> verbs;

 protected:
  void request_activate() override;
  void request_minimize() override;
  void request_restore() override;
  void request_resize(int width, int height) override;
  void request_move(int left, int top) override;
  std::chrono::milliseconds settle_deadline() const override { return deadline_; }

 private:
  friend class FakeDesktop;
  const FakeWindow& checked() const;

  FakeDesktop* desktop_ = nullptr;  // set by add_window
  bool topmost_ = false;
  bool enabled_ = true;
  std::string title_;
  std::uint64_t handle_;
  platform::Rect box_;
  std::uint32_t process_id_ = 0;
  bool active_ = false;
  bool minimized_ = false;
  bool maximized_ = false;
  bool stay_inactive_ = false;
  std::function<platform::Size(platform::Size)> size_rule_;
  bool gone_ = false;
  bool refuse_activation_ = false;
  bool ignore_requests_ = false;
  std::chrono::milliseconds deadline_ = std::chrono::milliseconds(50);
};

class FakeDesktop final : public platform::Desktop {
 public:
  explicit FakeDesktop(platform::Size size = {1920, 1080});

  std::vector<platform::WindowPtr> list_windows() override;
  platform::Size screen_size() override { return size_; }
  platform::Point pointer_position() override;
  // The active window nearest the top, or null: while the test has asked
  // for none (foreground_none_for), while locked, or when none is active.
  platform::WindowPtr foreground_window() override;
  // The topmost shown window (always-on-top ones first, then the others from
  // the last raised down to the first added) that contains the point and is
  // enabled; null when none does, and while locked.
  platform::WindowPtr window_at(platform::Point point) override;

  // Test side.
  void set_screen_size(platform::Size size) {
    size_ = size;
    show(shown_);
  }
  void set_pointer(platform::Point p) { pointer_ = p; }
  // The box around all monitors (screen_bounds), for a desktop with
  // monitors left of or above the primary one; the primary screen stays at
  // (0, 0) with the screen size. By default the primary screen alone.
  void set_virtual_screen(platform::Rect box) { virtual_screen_ = box; }
  // A new window on top of the others.
  std::shared_ptr<FakeWindow> add_window(const std::string& title, platform::Rect box);
  // The next `queries` calls of foreground_window answer none, as
  // GetForegroundWindow does while activation passes between windows.
  void foreground_none_for(int queries) { foreground_none_ = queries; }
  // The screen is locked (another desktop takes the input): pointer_position
  // and every click throw InputDesktopError as GetCursorPos and SendInput
  // fail with error 5, and no window is in front or under any point.
  void set_locked(bool locked) { locked_ = locked; }
  // The whole screen as the next captures see it (BGRA, screen-sized); a
  // smaller image is placed at the top-left corner, the rest is black, as is
  // every part of the virtual screen outside the primary screen.
  void show(const platform::Image& screen);
  // Called after each accepted click with its point.
  std::function<void(platform::Point)> on_click;
  // Called before each capture with its region.
  std::function<void(const platform::Rect&)> on_capture;

  // Every click that passed the shared checks (pointer abort, bounds), and
  // every capture, in order.
  std::vector<platform::Point> clicks;
  std::vector<platform::Rect> captures;

 protected:
  platform::Rect screen_bounds() override {
    return virtual_screen_.value_or(platform::Rect{0, 0, size_.width, size_.height});
  }
  // Records the click, then runs on_click.
  void send_click(int x, int y) override;
  // The region of the current screen image.
  platform::Image grab(const platform::Rect& region) override;

 private:
  platform::Size size_;
  platform::Point pointer_{100, 100};
  std::optional<platform::Rect> virtual_screen_;
  platform::Image shown_;   // as the test gave it
  platform::Image screen_;  // shown_ on a screen-sized black image
  friend class FakeWindow;
  // Puts the window at the top of its band (always on top, or not), makes it
  // the only active one.
  void raise_and_activate(FakeWindow& window);

  std::vector<std::shared_ptr<FakeWindow>> windows_;  // in the order added (list_windows)
  std::vector<FakeWindow*> stack_;                    // bottom to top, always-on-top ones wherever they are
  int foreground_none_ = 0;
  bool locked_ = false;
  std::uint64_t next_handle_ = 0x1000;
};

}  // namespace serindo::testsupport
