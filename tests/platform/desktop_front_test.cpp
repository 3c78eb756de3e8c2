// The rules every backend shares (platform/desktop.cpp), on the scripted
// desktop: the pointer abort, the bounds of clicks and captures, and the wait
// after each window verb.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/desktop.h"
#include "support/fake_desktop.h"

namespace serindo::platform {
namespace {

using testsupport::FakeDesktop;

// Runs f and hands back the text of the PlatformError it throws. When nothing is thrown the marker
// comes back instead, so an equality check on the message fails visibly; an exception of another
// type passes through and fails the test.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const PlatformError& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(DesktopFront, PointerInTheTopLeftCornerAbortsTheClickBeforeAnythingElse) {
  FakeDesktop desktop({1920, 1080});
  desktop.set_pointer({0, 0});
  EXPECT_THROW(desktop.click(100, 100), PointerAbortError);
  EXPECT_THROW(desktop.click(-5, -5), PointerAbortError);  // even a click that would be off the screen
  EXPECT_TRUE(desktop.clicks.empty());
  desktop.set_pointer({0, 1});  // only the very corner aborts
  desktop.click(100, 100);
  EXPECT_EQ(desktop.clicks, (std::vector<Point>{{100, 100}}));
}

// Monitors left of or above the primary one: the virtual screen starts at
// negative coordinates, (0, 0) lies inside the desktop, and the pointer
// thrown to the top left stops in the virtual screen's corner.
TEST(DesktopFront, BothTheOriginAndTheVirtualScreensCornerAbortOnSeveralMonitors) {
  // A Rect is left, top, width, height, with the right and bottom edges exclusive: {-1920, 0,
  // 3840, 1080} covers x from -1920 to 1919.
  struct Case {
    const char* layout;
    Rect virtual_screen;
    std::vector<Point> aborting;
    std::vector<Point> clicking;  // every one of them inside the virtual screen
  };
  // Both coordinates must match the same corner. In the last layout (-2560, 0) and (0, -1440) each
  // mix the two corners and still click. That layout ends at -2560 + 4480 = 1920 and -1440 + 2520
  // = 1080, so the primary screen is its lower right part.
  const Case cases[] = {
      {"one monitor", {0, 0, 1920, 1080}, {{0, 0}}, {{1, 0}, {0, 1}, {1919, 1079}}},
      {"a monitor to the left",
       {-1920, 0, 3840, 1080},
       {{-1920, 0}, {0, 0}},
       {{-1919, 0}, {-1920, 1}, {-1, 0}, {1, 0}}},
      {"a monitor above", {0, -1440, 2560, 2520}, {{0, -1440}, {0, 0}}, {{1, -1440}, {0, -1439}, {0, 1}}},
      {"monitors to the left and above",
       {-2560, -1440, 4480, 2520},
       {{-2560, -1440}, {0, 0}},
       {{-2560, -1439}, {-2559, -1440}, {-2560, 0}, {0, -1440}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    // A new desktop for each layout starts with no recorded clicks, which the size check at the
    // end relies on. The target (100, 100) lies inside every layout, so only the pointer's
    // position can cause a refusal.
    FakeDesktop desktop({1920, 1080});
    desktop.set_virtual_screen(c.virtual_screen);
    for (Point p : c.aborting) {
      desktop.set_pointer(p);
      EXPECT_THROW(desktop.click(100, 100), PointerAbortError) << p.x << "," << p.y;
    }
    EXPECT_TRUE(desktop.clicks.empty());
    for (Point p : c.clicking) {
      desktop.set_pointer(p);
      EXPECT_NO_THROW(desktop.click(100, 100)) << p.x << "," << p.y;
    }
    EXPECT_EQ(desktop.clicks.size(), c.clicking.size());
  }
  FakeDesktop desktop({1920, 1080});
  desktop.set_virtual_screen({-1920, 0, 3840, 1080});
  desktop.set_pointer({-1920, 0});
  // The two corners are worded differently: this one is named as the desktop's corner with its
  // coordinates, the origin as a screen corner.
  EXPECT_EQ(message_of([&] { desktop.click(100, 100); }),
            "pointer abort: the pointer sits in the top-left corner of the desktop (-1920, 0); the click at (100, "
            "100) was refused");
  desktop.set_pointer({0, 0});
  EXPECT_EQ(
      message_of([&] { desktop.click(100, 100); }),
      "pointer abort: the pointer sits in the top-left screen corner (0, 0); the click at (100, 100) was refused");
}

TEST(DesktopFront, ClicksAndCapturesAddressTheWholeVirtualScreen) {
  FakeDesktop desktop({1920, 1080});
  desktop.set_virtual_screen({-1920, -200, 3840, 1280});
  // Each point is one pixel past a different edge: the screen covers x from -1920 to 1919 and y
  // from -200 to 1079.
  for (Point p : {Point{-1921, 0}, Point{0, -201}, Point{1920, 0}, Point{0, 1080}})
    EXPECT_THROW(desktop.click(p.x, p.y), PlatformError) << p.x << "," << p.y;
  EXPECT_TRUE(desktop.clicks.empty());
  for (Point p : {Point{-1920, -200}, Point{-5, 500}, Point{1919, 1079}}) desktop.click(p.x, p.y);
  EXPECT_EQ(desktop.clicks, (std::vector<Point>{{-1920, -200}, {-5, 500}, {1919, 1079}}));

  // Each region overhangs one edge by a single pixel, for example 1911 + 10 = 1921 against a right
  // edge of 1920.
  for (const Rect& r : {Rect{-1921, 0, 10, 10}, Rect{0, -201, 10, 10}, Rect{1911, 0, 10, 10}, Rect{0, 1071, 10, 10}})
    EXPECT_THROW(desktop.capture(r), PlatformError) << r.left << "," << r.top;
  // The primary screen shows white; a region across its left edge is black
  // left of it.
  Image white{1920, 1080, std::vector<std::uint8_t>(1920u * 1080u * 4u, 255)};
  desktop.show(white);
  // Columns 0 and 1 are x = -2 and -1, and row 0 is y = -1, so only (2, 1) and (3, 1) of the
  // result fall on the primary screen.
  Image across = desktop.capture({-2, -1, 4, 2});
  // Fatal on a mismatch, because blue_at indexes the buffer without a bounds check.
  ASSERT_EQ(across.bgra.size(), 4u * 2u * 4u);
  // Rows run top down, four pixels of four bytes each with blue first: (2, 1) reads byte (1 * 4 +
  // 2) * 4 = 24.
  auto blue_at = [&](int x, int y) { return across.bgra[(static_cast<std::size_t>(y) * 4 + x) * 4]; };
  EXPECT_EQ(blue_at(0, 1), 0);
  EXPECT_EQ(blue_at(1, 1), 0);
  EXPECT_EQ(blue_at(2, 0), 0);  // above the primary screen
  EXPECT_EQ(blue_at(2, 1), 255);
  EXPECT_EQ(blue_at(3, 1), 255);
  EXPECT_EQ(desktop.capture({-1920, -200, 3840, 1280}).width, 3840);
}

TEST(DesktopFront, ClicksOutsideTheScreenAreRefused) {
  FakeDesktop desktop({1920, 1080});
  for (Point p : {Point{-1, 5}, Point{5, -1}, Point{1920, 5}, Point{5, 1080}}) {
    EXPECT_EQ(message_of([&] { desktop.click(p.x, p.y); }), "cannot click at (" + std::to_string(p.x) + ", " +
                                                                std::to_string(p.y) +
                                                                "): the point lies outside the screen");
  }
  EXPECT_TRUE(desktop.clicks.empty());
  // The abort depends on where the pointer is, not on the target, so the origin itself can be
  // clicked.
  desktop.click(0, 0);
  desktop.click(1919, 1079);
  EXPECT_EQ(desktop.clicks.size(), 2u);
}

TEST(DesktopFront, CapturesMustBeNonEmptyAndOnTheScreen) {
  FakeDesktop desktop({1920, 1080});
  // Besides empty and overhanging regions, the last one has 2147483000 + 1000, which exceeds the
  // largest 32-bit int; a bounds check adding the two in int would overflow.
  const Rect bad[] = {{0, 0, 0, 10},     {0, 0, 10, -1},    {-1, 0, 10, 10},        {0, -1, 10, 10},
                      {1911, 0, 10, 10}, {0, 1071, 10, 10}, {0, 0, 100000, 100000}, {2147483000, 0, 1000, 10}};
  for (const Rect& r : bad) EXPECT_THROW(desktop.capture(r), PlatformError) << r.left << "," << r.width;
  // A refused region must not reach the backend's own capture, which would have recorded it.
  EXPECT_TRUE(desktop.captures.empty());
  EXPECT_EQ(message_of([&] {
              desktop.capture({1911, 0, 10, 10});
            }),
            "cannot capture the region (1911, 0, 10, 10): it does not lie within the screen (0, 0, 1920, 1080)");
  // 1910 + 10 and 1070 + 10 land exactly on the exclusive edges, so this region still fits.
  Image corner = desktop.capture({1910, 1070, 10, 10});
  EXPECT_EQ(corner.bgra.size(), 10u * 10u * 4u);
}

TEST(DesktopFront, EveryWindowVerbWaitsForItsChange) {
  FakeDesktop desktop;
  auto w = desktop.add_window("odin", {100, 100, 800, 600});
  w->resize(1600, 1005);
  w->move(10, 10);
  // Read with no pause of its own, so it holds only if both verbs waited. It also shows that the
  // move kept the new size.
  EXPECT_EQ(w->box(), (Rect{10, 10, 1600, 1005}));
  w->minimize();
  EXPECT_TRUE(w->is_minimized());
  w->restore();
  EXPECT_FALSE(w->is_minimized());
  w->activate();
  EXPECT_TRUE(w->is_active());
}

TEST(DesktopFront, RestoreShowsAMinimizedWindowAsItWasAndUnmaximizesAShownOne) {
  FakeDesktop desktop;
  auto w = desktop.add_window("odin", {0, 0, 1920, 1050});
  w->set_maximized(true);
  // Kept short so that a restore waiting for the wrong change would soon end in an error.
  w->set_settle_deadline(std::chrono::milliseconds(20));
  w->minimize();
  w->restore();  // shown again, maximized as before: no wait for what it will not do
  EXPECT_FALSE(w->is_minimized());
  EXPECT_TRUE(w->is_maximized());
  // The window is already shown, so this time restore has to wait for the maximized state to end.
  w->restore();
  EXPECT_FALSE(w->is_maximized());
}

TEST(DesktopFront, AChangeThatNeverShowsIsAnErrorAtTheDeadline) {
  FakeDesktop desktop;
  auto w = desktop.add_window("odin", {100, 100, 800, 600});
  // Requests are accepted but change nothing, so each verb below runs its wait to the deadline.
  w->ignore_requests(true);
  w->set_settle_deadline(std::chrono::milliseconds(20));
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { w->activate(); }, " did not come to the front within 20 ms"},
      {[&] { w->minimize(); }, " did not minimize within 20 ms"},
      {[&] { w->resize(1600, 1005); }, " did not take the size 1600 x 1005 within 20 ms"},
      {[&] { w->move(10, 10); }, " did not move to (10, 10) within 20 ms"},
  };
  for (const auto& [verb, part] : cases) {
    // Large enough for any handle: 13 characters of text, up to 16 hex digits and the terminator
    // make 30.
    char name[32];
    std::snprintf(name, sizeof name, "the window 0x%llx", static_cast<unsigned long long>(w->handle()));
    EXPECT_EQ(message_of(verb), name + part);
  }
  EXPECT_EQ(w->box(), (Rect{100, 100, 800, 600}));
}

TEST(DesktopFront, AWindowThatGoesAwayIsGoneNotLate) {
  FakeDesktop desktop;
  auto w = desktop.add_window("odin", {100, 100, 800, 600});
  w->close();
  // The exact type matters: a window that is merely late gives an error about the deadline, and
  // callers can tell the two apart.
  EXPECT_THROW(w->move(10, 10), WindowGoneError);
  EXPECT_THROW(w->activate(), WindowGoneError);
}

TEST(DesktopFront, ARefusedActivationIsReportedAtOnce) {
  FakeDesktop desktop;
  auto w = desktop.add_window("odin", {100, 100, 800, 600});
  w->refuse_activation(true);
  // The refusal's own text comes through, not the message about failing to come to the front
  // within the deadline.
  EXPECT_EQ(message_of([&] { w->activate(); }), "activation refused");
}

}  // namespace
}  // namespace serindo::platform
