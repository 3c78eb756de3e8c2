// The X server's screen-size changes reach the watch's callback; runs on a
// private Xvfb started at 2560 x 1600 (its largest size), shrunk with xrandr.
#include "platform/display_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace serindo;
using namespace std::chrono_literals;

namespace {

// tests/support/set-screen-size, passed in by CTest.
int set_screen_size(const char* size) {
  const char* tool = std::getenv("SERINDO_SET_SCREEN_SIZE");
  if (!tool) return -1;
  return std::system((std::string(tool) + " " + size).c_str());
}

bool wait_for(const std::atomic<int>& count, int at_least) {
  for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
    if (count.load() >= at_least) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

}  // namespace

TEST(DisplayWatch, EveryScreenSizeChangeIsReported) {
  std::atomic<int> changes{0};
  auto watch = platform::watch_display_changes([&] { ++changes; });
  ASSERT_NE(watch, nullptr);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(changes.load(), 0);

  ASSERT_EQ(set_screen_size("1920x1200"), 0);
  ASSERT_TRUE(wait_for(changes, 1));
  const int after_first = changes.load();
  ASSERT_EQ(set_screen_size("2560x1600"), 0);
  EXPECT_TRUE(wait_for(changes, after_first + 1));
}

TEST(DisplayWatch, StoppingEndsTheCallbacks) {
  std::atomic<int> changes{0};
  auto watch = platform::watch_display_changes([&] { ++changes; });
  ASSERT_NE(watch, nullptr);
  watch.reset();  // joins the watch's thread
  ASSERT_EQ(set_screen_size("1920x1080"), 0);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(changes.load(), 0);
  ASSERT_EQ(set_screen_size("2560x1600"), 0);
}
