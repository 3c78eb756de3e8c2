// The game window at scan start: restored, moved, resized and checked.
#include <gtest/gtest.h>

#include <functional>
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

// Runs the window preparation and its two separate checks against a FakeWindow, which records each
// request in verbs, so the tests compare the order of requests as well as the end state. An
// acceptable window gives std::nullopt and a refused one a reason text, compared in full with its
// measured numbers. A closed window throws instead. kSmall is the size asked for throughout, so
// windows created at 1600 x 1005 leave only the place or the front to be judged.
constexpr Size kSmall{1600, 1005};

TEST(WindowChecks, AMaximizedWindowIsRestoredThenMovedThenResized) {
  for (bool maximized : {true, false}) {
    SCOPED_TRACE(maximized);
    FakeWindow w("odin", 590, {0, 0, 1920, 1050});
    w.set_maximized(maximized);
    EXPECT_EQ(prepare_odin_window(w, kSmall), std::nullopt);
    // The order is part of the check: the move comes before the resize, and a restore is expected
    // in front of both only for the maximized window.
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
                             // The reason must quote the size the window ended up with: 1600 - 2 =
                             // 1598 and 1005 - 3 = 1002.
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
  // Each window starts with both a wrong place and a wrong size. The last case keeps both, and the
  // size is the one reported.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWindow w("odin", 590, {200, 120, 1024, 768});
    c.window(w);
    EXPECT_EQ(prepare_odin_window(w, kSmall), c.reason);
  }
  // At the size but not at the place.
  FakeWindow w("odin", 590, {200, 120, 1600, 1005});
  // Passing the corner is what adds the place to the check.
  EXPECT_EQ(odin_window_geometry_refusal(w, kSmall, kOdinWindowCorner),
            std::string(cMSG_GAME_WINDOW_PLACE_WRONG) + " (지금 (200, 120), 필요한 위치 (10, 10))");
  EXPECT_EQ(odin_window_geometry_refusal(w, kSmall), std::nullopt);  // the scan asks for the size only
}

TEST(WindowChecks, AGoneWindowIsAnErrorNotAReason) {
  FakeWindow w("odin", 590, {200, 120, 1024, 768});
  w.close();
  EXPECT_THROW(prepare_odin_window(w, kSmall), platform::WindowGoneError);
}

TEST(WindowChecks, AWindowNotInFrontIsBroughtThereAgainOrRefused) {
  FakeWindow w("odin", 590, {10, 10, 1600, 1005});
  EXPECT_EQ(odin_window_front_refusal(w, 30ms), std::nullopt);  // a box took the front meanwhile
  EXPECT_EQ(w.verbs, std::vector<std::string>{"activate"});
  EXPECT_EQ(odin_window_front_refusal(w, 30ms), std::nullopt);  // active: nothing asked
  // verbs accumulates over both calls, so a second activation would make this 2.
  EXPECT_EQ(w.verbs.size(), 1u);

  FakeWindow refusing("odin", 591, {10, 10, 1600, 1005});
  refusing.stay_inactive(true);
  EXPECT_EQ(odin_window_front_refusal(refusing, 30ms), std::string(cMSG_GAME_NOT_IN_FRONT));
  // A window that stays inactive is also minimized and restored before it is refused.
  EXPECT_EQ(refusing.verbs, (std::vector<std::string>{"activate", "minimize", "restore"}));
}

}  // namespace
}  // namespace serindo
