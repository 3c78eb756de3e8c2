#pragma once

// A scripted desktop for tests that need no display: a screen of a chosen
// size whose pixels are served from the current "screen" image (a test swaps
// it as the program clicks, to script what the program sees next), a pointer
// that stays where the test puts it, windows that obey every verb at once,
// and a record of every click. Not thread-safe beyond what its users need:
// a scan worker and its test take turns (the test only looks once the scan
// has ended).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace serindo::testsupport {

class FakeDesktop;

// A top-level window of the fake desktop: its box changes when it is moved or
// resized, it is active once activated, and every verb throws
// WindowGoneError once the test has closed it.
class FakeWindow final : public platform::WindowRef {
 public:
  FakeWindow(std::string title, std::uint64_t handle, platform::Rect box)
      : title_(std::move(title)), handle_(handle), box_(box) {}

  std::string title() const override;
  std::uint64_t handle() const override { return handle_; }
  int left() const override { return checked().box_.left; }
  int top() const override { return checked().box_.top; }
  int width() const override { return checked().box_.width; }
  int height() const override { return checked().box_.height; }
  bool is_active() const override { return checked().active_; }
  void activate() override;
  void minimize() override;
  void restore() override;
  void resize(int width, int height) override;
  void move(int left, int top) override;

  // Test side.
  void close() { gone_ = true; }
  void refuse_activation(bool refuse) { refuse_activation_ = refuse; }
  void set_active(bool active) { active_ = active; }
  platform::Rect box() const { return box_; }
  // Every verb that changed the window, in order ("activate", "minimize",
  // "restore", "resize 1600x1005", "move 10,10").
  std::vector<std::string> verbs;

 private:
  const FakeWindow& checked() const;

  std::string title_;
  std::uint64_t handle_;
  platform::Rect box_;
  bool active_ = false;
  bool minimized_ = false;
  bool gone_ = false;
  bool refuse_activation_ = false;
};

class FakeDesktop final : public platform::Desktop {
 public:
  explicit FakeDesktop(platform::Size size = {1920, 1080});

  std::vector<platform::WindowPtr> list_windows() override;
  platform::Size screen_size() override { return size_; }
  platform::Point pointer_position() override { return pointer_; }
  // Records the click; refuses (PointerAbortError) while the pointer sits at
  // (0, 0) and (PlatformError) outside the screen, like the real ones. Then
  // runs the test's on_click hook, which may change the screen.
  void click(int x, int y) override;
  // The region of the current screen image.
  platform::Image capture(const platform::Rect& region) override;

  // Test side.
  void set_screen_size(platform::Size size) {
    size_ = size;
    show(shown_);
  }
  void set_pointer(platform::Point p) { pointer_ = p; }
  std::shared_ptr<FakeWindow> add_window(const std::string& title, platform::Rect box);
  // The whole screen as the next captures see it (BGRA, screen-sized); a
  // smaller image is placed at the top-left corner, the rest is black.
  void show(const platform::Image& screen);
  // Called after each accepted click with its point.
  std::function<void(platform::Point)> on_click;

  std::vector<platform::Point> clicks;
  std::vector<platform::Rect> captures;

 private:
  platform::Size size_;
  platform::Point pointer_{100, 100};
  platform::Image shown_;   // as the test gave it
  platform::Image screen_;  // shown_ on a screen-sized black image
  std::vector<std::shared_ptr<FakeWindow>> windows_;
  std::uint64_t next_handle_ = 0x1000;
};

}  // namespace serindo::testsupport
