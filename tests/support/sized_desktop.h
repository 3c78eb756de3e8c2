#pragma once

// The process-wide desktop with a primary display size of the test's
// choosing: everything else goes to the real facility.

#include <vector>

#include "platform/desktop.h"

namespace serindo::testsupport {

class SizedDesktop : public platform::Desktop {
 public:
  explicit SizedDesktop(platform::Size size = {1920, 1080}) : size(size) {}
  std::vector<platform::WindowPtr> list_windows() override { return real().list_windows(); }
  platform::Size screen_size() override { return size; }
  platform::Point pointer_position() override { return real().pointer_position(); }
  platform::WindowPtr foreground_window() override { return real().foreground_window(); }
  platform::WindowPtr window_at(platform::Point point) override { return real().window_at(point); }

  platform::Size size;  // set before the worker starts

 protected:
  // The real screen (the root window on X11, whatever size is pretended).
  platform::Rect screen_bounds() override {
    platform::Size real_size = real().screen_size();
    return {0, 0, real_size.width, real_size.height};
  }
  void send_click(int x, int y) override { real().click(x, y); }
  platform::Image grab(const platform::Rect& region) override { return real().capture(region); }

 private:
  static platform::Desktop& real() { return platform::desktop(); }
};

}  // namespace serindo::testsupport
