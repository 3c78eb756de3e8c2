// The game window at scan start: restored, moved, resized and checked.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/window_checks.h"
#include "shared/const_data.h"
#include "support/fake_desktop.h"

namespace serindo {
namespace {

using namespace std::chrono_literals;
using platform::Size;
using testsupport::FakeWindow;

// Runs the window checks against fake windows that record the verbs called on them, and compares
// both the answer and the recorded verbs. An answer takes one of three forms: nullopt when the
// window is as wanted, a text with the reason when it is not, and an exception when the window is
// gone or the screen is locked. In the click test the order of the setup matters: the game is
// activated, the scene then disturbs it, and the verbs are cleared last, so that only the check's
// own calls are compared.
constexpr Size kSmall{1600, 1005};

TEST(WindowChecks, AMaximizedWindowIsRestoredThenMovedThenResized) {
  for (bool maximized : {true, false}) {
    SCOPED_TRACE(maximized);
    FakeWindow w("odin", 590, {0, 0, 1920, 1050});
    w.set_maximized(maximized);
    EXPECT_EQ(prepare_odin_window(w, kSmall), std::nullopt);
    // The order is part of the expectation: a maximized window must be restored before it is moved
    // and resized. A window that is not maximized must get no restore at all.
    std::vector<std::string> verbs{"move 10,10", "resize 1600x1005"};
    if (maximized) verbs.insert(verbs.begin(), "restore");
    EXPECT_EQ(w.verbs, verbs);
    EXPECT_FALSE(w.is_maximized());
    EXPECT_EQ(w.box(), (platform::Rect{10, 10, 1600, 1005}));
  }
}

TEST(WindowChecks, AWindowNotAtTheSizeOrPlaceAskedForIsRefusedWithWhatItIs) {
  struct Case {
    const char* what;
    std::function<void(FakeWindow&)> window;
    std::string reason;
  } cases[] = {
      {"a size off by a few pixels",
       [](FakeWindow& w) { w.set_size_rule([](Size s) {
                             // Asked for 1600 x 1005, the window takes 1600 - 2 = 1598 by 1005 - 3
                             // = 1002, the size the reason must quote.
                             return Size{s.width - 2, s.height - 3};
                           }); },
       std::string(cMSG_GAME_WINDOW_SIZE_WRONG) + " (지금 1598 x 1002, 필요한 크기 1600 x 1005)"},
      {"a fixed size", [](FakeWindow& w) { w.set_size_rule([](Size) {
                                             return Size{1280, 800};
                                           }); },
       std::string(cMSG_GAME_WINDOW_SIZE_WRONG) + " (지금 1280 x 800, 필요한 크기 1600 x 1005)"},
      {"a window that moves nowhere and takes no size", [](FakeWindow& w) { w.ignore_requests(true); },
       std::string(cMSG_GAME_WINDOW_SIZE_WRONG) + " (지금 1024 x 768, 필요한 크기 1600 x 1005)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The starting size is what the last case reports, since that window ignores every request. It
    // is also still at (200, 120), so the case shows that a wrong size is named ahead of a wrong
    // place.
    FakeWindow w("odin", 590, {200, 120, 1024, 768});
    c.window(w);
    EXPECT_EQ(prepare_odin_window(w, kSmall), c.reason);
  }
  // At the size but not at the place.
  FakeWindow w("odin", 590, {200, 120, 1600, 1005});
  // The size is right here, so only the corner passed as the third argument can cause a refusal;
  // without it the place is not looked at.
  EXPECT_EQ(odin_window_geometry_refusal(w, kSmall, kOdinWindowCorner),
            std::string(cMSG_GAME_WINDOW_PLACE_WRONG) + " (지금 (200, 120), 필요한 위치 (10, 10))");
  EXPECT_EQ(odin_window_geometry_refusal(w, kSmall), std::nullopt);  // the scan asks for the size only
}

TEST(WindowChecks, AGoneWindowIsAnErrorNotAReason) {
  FakeWindow w("odin", 590, {200, 120, 1024, 768});
  w.close();
  EXPECT_THROW(prepare_odin_window(w, kSmall), platform::WindowGoneError);
}

// Right before a click at (39, 349), over the game at (10, 10): what the
// desktop shows, and what the check makes of it.
TEST(WindowChecks, AClickGoesOutOnlyWhileTheGameIsInFrontAndUnderThePoint) {
  using testsupport::FakeDesktop;
  const platform::Point at{39, 349};
  const platform::Rect over{0, 300, 800, 200};  // over the point
  // Starts at x 1700, right of the game, which ends at 10 + 1600 = 1610, so a window here covers
  // neither the game nor the point.
  const platform::Rect aside{1700, 900, 200, 100};
  const std::string other = std::string(cMSG_OTHER_WINDOW_OVER_GAME);
  struct Case {
    const char* what;
    std::function<void(FakeDesktop&, FakeWindow& game)> scene;
    std::optional<std::string> reason;
    // The verbs show how far the check goes. A game already in front and under the point is left
    // alone, and otherwise it is activated first. Minimize and restore follow only in the two
    // cases where the game stays inactive; when it is in front but covered or disabled, activation
    // is the only attempt.
    std::vector<std::string> game_verbs;
  } cases[] = {
      {"the game in front and under the point", [](FakeDesktop&, FakeWindow&) {}, std::nullopt, {}},
      {"a box took the front, away from the point",
       [&](FakeDesktop& d, FakeWindow&) { d.add_window("알림", aside)->activate(); },
       std::nullopt,
       {"activate"}},
      {"a window shown over the point without taking the front",
       [&](FakeDesktop& d, FakeWindow&) { d.add_window("메신저", over); },
       std::nullopt,
       {"activate"}},
      {"no window in front for a moment, as while activation passes",
       [](FakeDesktop& d, FakeWindow&) { d.foreground_none_for(3); },
       std::nullopt,
       {"activate"}},
      {"an always-on-top window over the point",
       [&](FakeDesktop& d, FakeWindow&) { d.add_window("업데이트 알림", over)->set_topmost(true); },
       other + "\"업데이트 알림\"",
       {"activate"}},
      {"a window that keeps the front from a game that does not come back",
       [&](FakeDesktop& d, FakeWindow& game) {
         game.stay_inactive(true);
         d.add_window("메신저", aside)->activate();
       },
       other + "\"메신저\"",
       {"activate", "minimize", "restore"}},
      {"nothing in front, and the game does not come back",
       [](FakeDesktop&, FakeWindow& game) {
         game.set_active(false);
         game.stay_inactive(true);
       },
       cMSG_GAME_NOT_IN_FRONT,
       {"activate", "minimize", "restore"}},
      {"an untitled always-on-top window over the point",
       [&](FakeDesktop& d, FakeWindow&) { d.add_window(" ", over)->set_topmost(true); },
       cMSG_GAME_NOT_IN_FRONT,
       {"activate"}},
      {"a disabled game, passed over at the point with nothing under it",
       [](FakeDesktop&, FakeWindow& game) { game.set_enabled(false); },
       cMSG_GAME_NOT_IN_FRONT,
       {"activate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDesktop desktop;
    auto game = desktop.add_window("odin", {10, 10, 1600, 1005});
    game->activate();
    c.scene(desktop, *game);
    // Drops what the setup itself did to the game, such as the activation above, which would
    // otherwise count as the check's work.
    game->verbs.clear();
    EXPECT_EQ(odin_click_refusal(desktop, *game, at, 60ms), c.reason);
    EXPECT_EQ(game->verbs, c.game_verbs);
  }
}

TEST(WindowChecks, ALockedScreenOrAGoneGameIsAnErrorNotAReason) {
  testsupport::FakeDesktop desktop;
  auto game = desktop.add_window("odin", {10, 10, 1600, 1005});
  game->activate();
  desktop.set_locked(true);
  EXPECT_THROW(odin_click_refusal(desktop, *game, {39, 349}, 30ms), platform::InputDesktopError);
  // Unlocked again, so that the next exception can only come from the closed game.
  desktop.set_locked(false);
  game->close();
  EXPECT_THROW(odin_click_refusal(desktop, *game, {39, 349}, 30ms), platform::WindowGoneError);
}

TEST(WindowChecks, AWindowTitleFromOutsideIsShownOnOneLineAndCut) {
  EXPECT_EQ(quoted_window_title("카카오톡"), "\"카카오톡\"");
  EXPECT_EQ(quoted_window_title("a\nb\x1b"), "\"a\\nb\\x1b\"");
  std::string korean;
  // Each of these syllables takes three bytes in UTF-8, so 70 of them are 210 bytes. The expected
  // cut after 60 shows that the limit counts characters, not bytes, and never splits one; exactly
  // 60 pass without an ellipsis.
  for (int i = 0; i < 70; ++i) korean += "가";
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "가";
  EXPECT_EQ(quoted_window_title(korean), "\"" + sixty + "…\"");
  EXPECT_EQ(quoted_window_title(sixty), "\"" + sixty + "\"");
  EXPECT_EQ(quoted_window_title("\xff"), "\"\\xff\"");  // an ill-formed byte, escaped
}

}  // namespace
}  // namespace serindo
