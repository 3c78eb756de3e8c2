// The X11 backend against real windows on a virtual display. Run once without
// a window manager and once under openbox (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "platform/probes.h"
#include "platform/x11/x11_desktop.h"
#include "test_pattern.h"
#include "testwin_client.h"
#include "x11_helpers.h"

namespace serindo::platform {
namespace {

using testsupport::move_pointer;
using testsupport::TestWin;
using testsupport::viewable;

// Runs prepare_process() during static initialisation, so it has happened before any test body
// here asks for desktop(). The bool only gives the lambda a reason to run.
const bool prepared = [] {
  prepare_process();
  return true;
}();

// Lists the windows afresh on each call and returns a copy of the matching pointer, which
// therefore outlives the list. An unlisted id gives null, so callers assert before they
// dereference.
WindowPtr find(unsigned long id) {
  for (auto& w : desktop().list_windows())
    if (w->handle() == id) return w;
  return nullptr;
}

// Parks the pointer in mid-screen around each test. A pointer left at (0, 0) by one test would
// make every click of the next throw PointerAbortError.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { move_pointer(960, 540); }
  void TearDown() override { move_pointer(960, 540); }
};

TEST_F(DesktopTest, ListsTopLevelWindowsInOrderWithUtf8AndLegacyTitles) {
  TestWin win({"--title", "first", "--geom", "200x100+40+40", "--title", "오딘 창", "--geom", "200x100+300+40",
               "--legacy-title", "plain ODIN", "--geom", "200x100+560+40"});
  auto all = desktop().list_windows();
  std::vector<std::string> titles;
  // The outer loop follows the listing, so titles come out in listed order and a wrong order fails
  // the comparison. Windows that are not this test's own are skipped.
  for (auto& w : all)
    for (std::size_t i = 0; i < 3; ++i)
      if (w->handle() == win.shown(i).id) titles.push_back(w->title());
  EXPECT_EQ(titles, (std::vector<std::string>{"first", "오딘 창", "plain ODIN"}));
}

TEST_F(DesktopTest, ResizeAndMoveLandWhereAskedAndReadBack) {
  TestWin win({"--title", "movable", "--geom", "300x200+50+60", "--pattern"});
  WindowPtr w = find(win.shown(0).id);
  ASSERT_TRUE(w);
  w->resize(640, 400);
  EXPECT_EQ(w->width(), 640);
  EXPECT_EQ(w->height(), 400);
  // The size is read again after each move, because a move must leave the 640x400 from the resize
  // alone.
  for (Point to : {Point{10, 10}, Point{333, 222}, Point{0, 0}}) {
    w->move(to.x, to.y);
    EXPECT_EQ(w->left(), to.x);
    EXPECT_EQ(w->top(), to.y);
    EXPECT_EQ(w->width(), 640);
    EXPECT_EQ(w->height(), 400);
  }
}

TEST_F(DesktopTest, AWindowOfFixedSizeIsRefusedAnotherSizeAtOnce) {
  TestWin win({"--title", "fixed", "--geom", "300x200+50+60", "--fixed"});
  WindowPtr w = find(win.shown(0).id);
  ASSERT_TRUE(w);
  const int width = w->width(), height = w->height();  // its frame included, under a window manager
  // WindowGoneError is caught first, so a vanished window counts as a failure and not as the
  // expected refusal.
  try {
    w->resize(640, 400);
    ADD_FAILURE() << "the fixed window was resized";
  } catch (const WindowGoneError&) {
    ADD_FAILURE() << "gone";
  } catch (const PlatformError& e) {
    // Refused from its hints, not at the verb's deadline.
    EXPECT_NE(std::string(e.what()).find("size hints"), std::string::npos) << e.what();
  }
  EXPECT_EQ(w->width(), width);
  EXPECT_EQ(w->height(), height);
  EXPECT_FALSE(w->is_maximized());
  w->resize(width, height);  // its own size is no change
}

TEST_F(DesktopTest, ClickArrivesAtTheWindowRelativePoint) {
  TestWin win({"--title", "target", "--geom", "400x300+100+100"});
  const auto& s = win.shown(0);
  // root_x and root_y are the window's inside corner on the screen, so adding 37 and 52 must come
  // back as exactly those window-relative coordinates, with or without a frame.
  desktop().click(s.root_x + 37, s.root_y + 52);
  auto c = win.next_click(30000);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->x, 37);
  EXPECT_EQ(c->y, 52);
  EXPECT_EQ(desktop().pointer_position(), (Point{s.root_x + 37, s.root_y + 52}));
  EXPECT_FALSE(win.next_click(200)) << "one click, one press";
}

TEST_F(DesktopTest, ALeftHandedMappingStillGetsAPrimaryClick) {
  TestWin win({"--title", "target", "--geom", "400x300+100+100"});
  const auto& s = win.shown(0);
  {
    // Lives only for the inner block, so the second click below runs with the mapping back in
    // place. That click uses another point (5, 6), so a late report of the first cannot pass for
    // it.
    testsupport::LeftHandedPointer left_handed;
    desktop().click(s.root_x + 37, s.root_y + 52);
    auto c = win.next_click(30000);  // the test window reports presses of button 1 only
    ASSERT_TRUE(c) << "the click did not arrive as button 1";
    EXPECT_EQ(c->x, 37);
    EXPECT_EQ(c->y, 52);
  }
  desktop().click(s.root_x + 5, s.root_y + 6);
  auto c = win.next_click(30000);
  ASSERT_TRUE(c) << "the click did not arrive as button 1 once the mapping was back";
  EXPECT_EQ(c->x, 5);
}

TEST(X11PointerMapping, ThePrimaryButtonIsThePhysicalOneDeliveredAsButton1) {
  struct Case {
    std::vector<unsigned char> map;
    int primary;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5}, 1},  // as the server starts
      {{3, 2, 1, 4, 5}, 3},  // left-handed
      {{2, 1, 3}, 2},        // two buttons changed places
      {{0, 2, 1}, 3},        // button 1 switched off, another one primary
      {{1, 2, 1}, 1},        // two primaries: the first
      {{0, 2, 3}, 0},        // none: no click is possible
      {{}, 0},
  };
  // Entry i of a map is the button number that physical button i + 1 delivers. The answer is the
  // 1-based place of the first entry equal to 1: {3, 2, 1, 4, 5} has it at index 2, giving 3. A
  // map without a 1, or an empty one, gives 0.
  for (const Case& c : cases)
    EXPECT_EQ(x11::primary_physical_button(c.map.data(), static_cast<int>(c.map.size())), c.primary)
        << ::testing::PrintToString(std::vector<int>(c.map.begin(), c.map.end()));
}

TEST_F(DesktopTest, PointerInTheTopLeftCornerAbortsEveryClickAndClicksNothing) {
  TestWin win({"--title", "target", "--geom", "400x300+100+100"});
  const auto& s = win.shown(0);
  // This click is itself allowed, since what counts is where the pointer is before a click, and
  // SetUp left it in mid-screen.
  desktop().click(0, 0);  // the pointer now sits in the corner
  EXPECT_EQ(desktop().pointer_position(), (Point{0, 0}));
  // Tried twice because a refused click must not move the pointer: if the first did, the second
  // would find it out of the corner and go through.
  for (int i = 0; i < 2; ++i) EXPECT_THROW(desktop().click(s.root_x + 50, s.root_y + 50), PointerAbortError);
  EXPECT_FALSE(win.next_click(300));
  EXPECT_EQ(desktop().pointer_position(), (Point{0, 0}));
  // One pixel beside the corner is enough to permit clicks again.
  move_pointer(1, 0);
  desktop().click(s.root_x + 50, s.root_y + 50);
  EXPECT_TRUE(win.next_click(30000));
}

TEST_F(DesktopTest, ClickOutsideTheScreenIsRefused) {
  // The screen is 1920x1080, so the last valid point is (1919, 1079). Each point here breaks just
  // one of the four bounds.
  for (Point p : {Point{-1, 5}, Point{5, -1}, Point{1920, 5}, Point{5, 1080}})
    EXPECT_THROW(desktop().click(p.x, p.y), PlatformError) << p.x << "," << p.y;
}

TEST_F(DesktopTest, CaptureMatchesThePaintedPatternPixelForPixel) {
  TestWin win({"--title", "pattern", "--geom", "250x120+200+150", "--pattern"});
  const auto& s = win.shown(0);
  struct Case {
    int x, y, w, h;
  };
  // The whole window, an inner part, and the single last pixel of the 250x120 window.
  for (Case c : {Case{0, 0, 250, 120}, Case{17, 9, 31, 5}, Case{249, 119, 1, 1}}) {
    Image img = desktop().capture({s.root_x + c.x, s.root_y + c.y, c.w, c.h});
    ASSERT_EQ(img.width, c.w);
    ASSERT_EQ(img.height, c.h);
    ASSERT_EQ(img.bgra.size(), static_cast<std::size_t>(c.w * c.h * 4));
    int wrong = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        auto want = testsupport::pattern_rgb(c.x + x, c.y + y);
        const std::uint8_t* p = &img.bgra[(static_cast<std::size_t>(y) * c.w + x) * 4];
        // Bytes are in the order blue, green, red, alpha, with alpha opaque. For the last pixel,
        // (249, 119), the pattern wraps to r 70, g 114, b 170, so the capture must hold 170, 114,
        // 70, 255. Mismatches are counted to give one failure per region rather than one per
        // pixel.
        if (p[0] != want.b || p[1] != want.g || p[2] != want.r || p[3] != 255) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "region at " << c.x << "," << c.y;
  }
}

TEST_F(DesktopTest, CaptureRefusesEmptyRegionsAndRegionsOffTheScreen) {
  for (Rect r : {Rect{0, 0, 0, 10}, Rect{0, 0, 10, -1}, Rect{-1, 0, 10, 10}, Rect{0, -1, 10, 10}, Rect{1911, 0, 10, 10},
                 Rect{0, 1071, 10, 10}, Rect{0, 0, 1921, 1}})
    EXPECT_THROW(desktop().capture(r), PlatformError) << r.left << "," << r.top << "," << r.width << "," << r.height;
  // 1910 + 10 is exactly 1920 and 1070 + 10 exactly 1080, so this region touches both edges and is
  // still allowed. Starting at 1911 or 1071, as above, goes one pixel over.
  EXPECT_EQ(desktop().capture({1910, 1070, 10, 10}).width, 10);
}

TEST_F(DesktopTest, ActivateBringsTheWindowToTheFront) {
  TestWin win({"--title", "a", "--geom", "200x100+40+40", "--title", "b", "--geom", "200x100+300+40"});
  WindowPtr a = find(win.shown(0).id), b = find(win.shown(1).id);
  ASSERT_TRUE(a && b);
  // Activating each in turn makes sure that the result does not merely follow from the order in
  // which the windows were opened.
  a->activate();
  EXPECT_TRUE(a->is_active());
  EXPECT_FALSE(b->is_active());
  b->activate();
  EXPECT_TRUE(b->is_active());
  EXPECT_FALSE(a->is_active());
}

// What a click would reach and which window takes the input, as the scan
// asks before each click: the activated one of two overlapping windows is
// in front and on top where they overlap; each is found where only it lies.
TEST_F(DesktopTest, TheWindowInFrontAndTheWindowUnderAPointFollowTheActivation) {
  TestWin win({"--title", "under", "--geom", "200x100+40+40", "--title", "over", "--geom", "200x100+140+60"});
  WindowPtr a = find(win.shown(0).id), b = find(win.shown(1).id);
  ASSERT_TRUE(a && b);
  auto handle_at = [](Point p) -> unsigned long {
    WindowPtr w = desktop().window_at(p);
    return w ? w->handle() : 0;
  };
  // Without frames, a covers x 40 to 239 and y 40 to 139, and b covers x 140 to 339 and y 60 to
  // 159. So (190, 90) lies in both and (50, 50) in a alone.
  const Point overlap{a->left() + 150, a->top() + 50}, only_a{a->left() + 10, a->top() + 10};
  // The second turn of a raises it from behind b, whichever window started on top.
  for (const WindowPtr& front : {a, b, a}) {
    front->activate();
    WindowPtr fg = desktop().foreground_window();
    ASSERT_TRUE(fg);
    EXPECT_EQ(fg->handle(), front->handle());
    // The window manager may raise a moment after it reports the activation.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (handle_at(overlap) != front->handle() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(handle_at(overlap), front->handle());
    EXPECT_EQ(handle_at(only_a), a->handle());
  }
  EXPECT_EQ(handle_at({1915, 1075}), 0u) << "the bare root is no window";
}

TEST_F(DesktopTest, MinimizeHidesAndRestoreShowsTheWindowAgain) {
  TestWin win({"--title", "mini", "--geom", "200x100+40+40"});
  WindowPtr w = find(win.shown(0).id);
  ASSERT_TRUE(w);
  w->minimize();
  EXPECT_FALSE(viewable(w->handle()));
  EXPECT_TRUE(find(w->handle())) << "a minimized window is still listed";
  // Only without a window manager is activating a hidden window required to fail, so the test
  // restores it before activating it in both setups.
  if (!x11::window_manager_running()) {
    EXPECT_THROW(w->activate(), PlatformError);
  }
  w->restore();
  EXPECT_TRUE(viewable(w->handle()));
  w->activate();
  EXPECT_TRUE(w->is_active());
}

TEST_F(DesktopTest, EveryVerbOnAClosedWindowRaisesWindowGone) {
  TestWin win({"--title", "short-lived", "--geom", "200x100+40+40"});
  WindowPtr w = find(win.shown(0).id);
  ASSERT_TRUE(w);
  // Counting starts before the window goes, so an X error from any verb below that escapes the
  // backend's own handling shows up in the final check.
  testsupport::count_global_x_errors();
  // Waits until the window is no longer listed, so the verbs below meet a dead id. The
  // destructor's later stop() then does nothing.
  win.stop();
  EXPECT_EQ(w->handle(), win.shown(0).id);
  EXPECT_THROW(w->title(), WindowGoneError);
  EXPECT_THROW(w->left(), WindowGoneError);
  EXPECT_THROW(w->top(), WindowGoneError);
  EXPECT_THROW(w->width(), WindowGoneError);
  EXPECT_THROW(w->height(), WindowGoneError);
  EXPECT_THROW(w->is_active(), WindowGoneError);
  EXPECT_THROW(w->activate(), WindowGoneError);
  EXPECT_THROW(w->minimize(), WindowGoneError);
  EXPECT_THROW(w->restore(), WindowGoneError);
  EXPECT_THROW(w->resize(300, 200), WindowGoneError);
  EXPECT_THROW(w->move(5, 5), WindowGoneError);
  // The facility stays usable afterwards, and kept its errors to itself.
  EXPECT_NO_THROW(desktop().list_windows());
  EXPECT_EQ(testsupport::global_x_errors(), 0);
}

TEST_F(DesktopTest, TwoThreadsMayUseTheFacilityAtOnce) {
  TestWin win({"--title", "busy", "--geom", "250x120+200+150", "--pattern"});
  WindowPtr w = find(win.shown(0).id);
  ASSERT_TRUE(w);
  const auto s = win.shown(0);
  std::atomic<int> wrong{0};
  // Both threads run this body on the same window object and the same desktop. They only count
  // mismatches, in an atomic, and the total is checked after the join.
  auto work = [&] {
    for (int i = 0; i < 150; ++i) {
      if (w->title() != "busy") ++wrong;
      Image img = desktop().capture({s.root_x + 3, s.root_y + 4, 20, 10});
      auto want = testsupport::pattern_rgb(3, 4);
      // The capture starts at window point (3, 4), so its first pixel must be r 25, g 20, b 21. A
      // reply mixed up between the threads would show here or in the title.
      if (img.bgra[2] != want.r || img.bgra[1] != want.g || img.bgra[0] != want.b) ++wrong;
      if (w->width() <= 0) ++wrong;
    }
  };
  std::thread other(work);
  work();
  other.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace serindo::platform
