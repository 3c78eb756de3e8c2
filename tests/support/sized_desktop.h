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
  void click(int x, int y) override { real().click(x, y); }
  platform::Image capture(const platform::Rect& region) override { return real().capture(region); }

  platform::Size size;  // set before the worker starts

 private:
  static platform::Desktop& real() { return platform::desktop(); }
};

}  // namespace serindo::testsupport
