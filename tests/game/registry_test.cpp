// The game window registry and the window choice against real windows on a
// virtual display (with and without a window manager).
#include <gtest/gtest.h>

#include <chrono>

#include "game/ve_window.h"
#include "platform/probes.h"
#include "support/log_capture.h"
#include "testwin_client.h"

namespace serindo {
namespace {

using testsupport::LogCapture;
using testsupport::TestWin;
using Clock = std::chrono::steady_clock;

// Runs during static initialization, so the process is prepared before main starts a test and
// before any window or desktop is used.
const bool prepared = [] {
  platform::prepare_process();
  return true;
}();

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Six windows of which only indexes 0, 2 and 4 count as game windows: letter case and surrounding
// spaces are ignored, but the rest of the title must be exactly "odin". Tests refer to the windows
// by these positions, so the order must stay.
std::vector<std::string> odin_and_others() {
  return {"--title", "odin",   "--geom", "320x200+20+20",  "--title", "Odin Launcher", "--geom", "200x100+20+300",
          "--title", "ODIN",   "--geom", "300x210+360+20", "--title", "odin2",         "--geom", "200x100+360+300",
          "--title", " Odin ", "--geom", "310x190+700+20", "--title", "오딘",          "--geom", "200x100+700+300"};
}

class Registry : public ::testing::Test {
 protected:
  void TearDown() override {
    // The list is global and outlives each test. Without clearing it, the next test could start
    // with entries for windows that are already closed.
    std::lock_guard lock(owlist_lock());
    owlist.clear();
  }
};

TEST_F(Registry, FindsExactlyTheOdinWindowsInEnumerationOrder) {
  TestWin win(odin_and_others());
  LogCapture log;
  std::vector<VeWindow>& found = reset_odin_windows(platform::desktop());
  // The search returns the global list itself and not a copy, so callers see later searches
  // through the same reference.
  EXPECT_EQ(&found, &owlist);
  const unsigned long odin = win.shown(0).id, upper = win.shown(2).id, spaced = win.shown(4).id;
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].gw_window->handle(), odin);
  EXPECT_EQ(found[1].gw_window->handle(), upper);
  EXPECT_EQ(found[2].gw_window->handle(), spaced);
  EXPECT_EQ(found[0].display, "odin- " + std::to_string(odin));
  EXPECT_EQ(found[1].display, "ODIN- " + std::to_string(upper));
  // The label is the unchanged title, then "- " and the handle. The title's own trailing space
  // therefore stays in front of the dash.
  EXPECT_EQ(found[2].display, " Odin - " + std::to_string(spaced));
  std::vector<std::string> expected;
  for (const VeWindow& w : found)
    expected.push_back(w.gw_window->title() + "-" + std::to_string(w.gw_window->handle()) + " : " +
                       std::to_string(w.gw_window->width()) + " x " + std::to_string(w.gw_window->height()));
  // One record for each window found, in list order, and nothing for the windows passed over.
  EXPECT_EQ(log.messages(), expected);
  EXPECT_EQ(expected[0], "odin-" + std::to_string(odin) + " : " + std::to_string(found[0].gw_window->width()) + " x " +
                             std::to_string(found[0].gw_window->height()));
}

TEST_F(Registry, ASecondSearchRefillsTheSameList) {
  // Kept beyond the scope below, in which the first windows live, to show that a pointer from the
  // first search stays usable after the second.
  std::vector<VeWindow>* first = nullptr;
  {
    TestWin win(odin_and_others());
    first = &reset_odin_windows(platform::desktop());
    ASSERT_EQ(first->size(), 3u);
  }
  TestWin two({"--title", "Odin", "--geom", "300x200+50+50", "--title", "odin", "--geom", "300x200+400+50"});
  std::vector<VeWindow>& second = reset_odin_windows(platform::desktop());
  EXPECT_EQ(&second, first);
  ASSERT_EQ(first->size(), 2u) << "the holder of the list sees only the new entries";
  EXPECT_EQ((*first)[0].gw_window->handle(), two.shown(0).id);
  EXPECT_EQ((*first)[1].gw_window->handle(), two.shown(1).id);
  two.stop();
  // With no game window left, the search must empty the list instead of keeping the previous
  // entries.
  EXPECT_TRUE(reset_odin_windows(platform::desktop()).empty());
}

TEST_F(Registry, NothingChosenGivesNoWindowWithoutWaitOrLog) {
  LogCapture log;
  auto start = Clock::now();
  // The registry is still empty here, so even index 0 selects nothing.
  EXPECT_EQ(check_odin_window(0, true, 3.0), (std::pair<platform::WindowPtr, bool>{nullptr, false}));
  TestWin win({"--title", "odin", "--geom", "300x200+50+50"});
  reset_odin_windows(platform::desktop());
  // Counted after the search, because the search writes a record for each window it finds.
  auto before = log.messages().size();
  // With one entry, 1 is the first index past the end. The negative index must be caught before it
  // reaches the vector.
  for (int index : {-1, 1, 7})
    EXPECT_EQ(check_odin_window(index, true, 3.0), (std::pair<platform::WindowPtr, bool>{nullptr, false})) << index;
  // The limit is below the 3.0 passed to each call, so a single wait of that length would break
  // it. The measured time also includes opening the window and the search.
  EXPECT_LT(seconds_since(start), 2.5) << "no call may wait";
  EXPECT_EQ(log.messages().size(), before);
}

TEST_F(Registry, AnActiveWindowIsTakenAtOnce) {
  TestWin win({"--title", "other", "--geom", "300x200+400+50", "--title", "odin", "--geom", "300x200+50+50"});
  reset_odin_windows(platform::desktop());
  // The window titled "other" is not registered, so the game window has index 0 although it was
  // opened second.
  ASSERT_EQ(owlist.size(), 1u);
  platform::WindowPtr odin = owlist[0].gw_window;
  odin->activate();
  // Starts after the search and the activation, so the size record of the check itself is the only
  // one expected.
  LogCapture log;
  auto start = Clock::now();
  auto [window, active] = check_odin_window(0, true, 3.0);
  EXPECT_LT(seconds_since(start), 2.5) << "an active window needs no wait";
  EXPECT_EQ(window, odin);
  EXPECT_TRUE(active);
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{std::to_string(odin->width()) + " x " + std::to_string(odin->height())}));
}

TEST_F(Registry, AnInactiveWindowIsActivatedOnlyWhenForced) {
  TestWin win({"--title", "odin", "--geom", "300x200+50+50", "--title", "other", "--geom", "300x200+400+50"});
  reset_odin_windows(platform::desktop());
  ASSERT_EQ(owlist.size(), 1u);
  platform::WindowPtr odin = owlist[0].gw_window;
  platform::WindowPtr other;
  // The other window is not in the registry, so it has to be looked up by handle among all windows
  // of the desktop.
  for (auto& w : platform::desktop().list_windows())
    if (w->handle() == win.shown(1).id) other = w;
  ASSERT_TRUE(other);
  // Gives the focus to the other window, so the game window is known to be inactive before the
  // unforced check.
  other->activate();

  auto start = Clock::now();
  auto [window, active] = check_odin_window(0, false);
  // The inactive path has to take time, unlike the active one. The bound is a minimum, so a slow
  // machine cannot fail it.
  EXPECT_GE(seconds_since(start), 0.09);
  EXPECT_EQ(window, odin);
  EXPECT_FALSE(active);
  EXPECT_FALSE(odin->is_active());

  start = Clock::now();
  // Leaves the second argument out, which shows that forcing is the default. std::tie assigns to
  // the two existing names, since a second structured binding would redeclare them.
  std::tie(window, active) = check_odin_window(0);
  EXPECT_GE(seconds_since(start), 0.09);
  EXPECT_EQ(window, odin);
  EXPECT_TRUE(active);
  EXPECT_TRUE(odin->is_active());
}

TEST_F(Registry, ARefusedActivationMinimizesAndRestoresTheWindow) {
  TestWin win({"--title", "odin", "--geom", "300x200+50+50"});
  reset_odin_windows(platform::desktop());
  ASSERT_EQ(owlist.size(), 1u);
  platform::WindowPtr odin = owlist[0].gw_window;
  odin->minimize();
  // Whether a minimized window can be activated depends on the window manager, so the test tries
  // it first. It goes on only if activation is refused, because the fallback cannot be reached
  // otherwise.
  bool refused = false;
  try {
    odin->activate();
  } catch (const platform::PlatformError&) {
    refused = true;
  }
  if (!refused) GTEST_SKIP() << "this window manager activates minimized windows";
  auto start = Clock::now();
  auto [window, active] = check_odin_window(0);
  EXPECT_GE(seconds_since(start), 0.09);
  EXPECT_EQ(window, odin);
  // The check reports the window as active although plain activation was just refused, because
  // minimizing and restoring took its place.
  EXPECT_TRUE(active);
  // Restored: it can be activated again.
  EXPECT_NO_THROW(odin->activate());
}

TEST_F(Registry, AClosedWindowsFailureReachesTheCaller) {
  TestWin win({"--title", "odin", "--geom", "300x200+50+50"});
  reset_odin_windows(platform::desktop());
  ASSERT_EQ(owlist.size(), 1u);
  win.stop();
  ASSERT_EQ(owlist.size(), 1u) << "entries stay until the next search";
  // A registered window that has closed differs from a bad index: the index is valid, so the error
  // must pass through instead of becoming an empty result.
  EXPECT_THROW(check_odin_window(0), platform::WindowGoneError);
}

TEST_F(Registry, ClicksAtConvertedPointsArriveInTheGameWindow) {
  TestWin win({"--title", "odin", "--geom", "600x400+50+50"});
  reset_odin_windows(platform::desktop());
  ASSERT_EQ(owlist.size(), 1u);
  platform::WindowPtr odin = owlist[0].gw_window;
  // The size and corner are set after registration. The corner (10, 10) turns the relative point
  // (29, 339) into (39, 349), and the height of 420 keeps that point inside the window.
  odin->resize(640, 420);
  odin->move(10, 10);
  platform::Point p = get_abs_position(*odin, 29, 339);
  EXPECT_EQ(p, (platform::Point{39, 349}));
  platform::desktop().click(p.x, p.y);
  auto c = win.next_click(30000);
  ASSERT_TRUE(c);
  // The window reports where the click landed on the screen, which closes the loop from the
  // relative point to the real pointer position.
  EXPECT_EQ(c->root_x, 39);
  EXPECT_EQ(c->root_y, 349);
}

}  // namespace
}  // namespace serindo
