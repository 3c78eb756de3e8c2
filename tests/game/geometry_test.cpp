// Window-relative to screen coordinates.
#include <gtest/gtest.h>

#include <stdexcept>

#include "game/image.h"
#include "game/ve_window.h"
#include "support/fake_desktop.h"

namespace serindo {
namespace {

using testsupport::FakeWindow;

// The window's corner is added to the point, and a region keeps its size: 10 + 29 = 39 and 10 +
// 339 = 349. After the move to (-5, 300) the same point gives 24 and 639, so a cached corner would
// fail here.
TEST(Geometry, RelativePointsAndRegionsBecomeScreenCoordinates) {
  FakeWindow w("odin", 590, {10, 10, 1600, 1005});
  EXPECT_EQ(get_abs_position(w, 29, 339), (platform::Point{39, 349}));
  EXPECT_EQ(get_abs_region(w, platform::Rect{449, 527, 223, 29}), (platform::Rect{459, 537, 223, 29}));
  const platform::Rect zone{449, 527, 223, 29};
  // The corner is read at each call.
  w.move(-5, 300);
  EXPECT_EQ(get_abs_position(w, 29, 339), (platform::Point{24, 639}));
  EXPECT_EQ(get_abs_region(w, zone), (platform::Rect{444, 827, 223, 29}));
}

TEST(Geometry, SumsBeyondAScreenCoordinateAreRefusedNotWrapped) {
  FakeWindow w("odin", 590, {10, 10, 1600, 1005});
  EXPECT_THROW(get_abs_position(w, 2147483647, 0), std::out_of_range);
  EXPECT_THROW(get_abs_position(w, 0, 2147483647), std::out_of_range);
  EXPECT_THROW(get_abs_region(w, platform::Rect{2147483647, 0, 1, 1}), std::out_of_range);
  EXPECT_THROW(get_abs_region(w, platform::Rect{0, 2147483647, 1, 1}), std::out_of_range);
  // The lower end is guarded too: -2147483647 - 10 lies below the smallest int. The largest int is
  // accepted for the same window because the sum is 0, so the check concerns the result and not
  // the argument.
  FakeWindow far_left("odin", 591, {-2147483647, 0, 1600, 1005});
  EXPECT_THROW(get_abs_position(far_left, -10, 0), std::out_of_range);
  EXPECT_EQ(get_abs_position(far_left, 2147483647, 0), (platform::Point{0, 0}));
}

// Flooring would turn -0.7 into -1, and rounding would turn 18.99 into 19. Each number is cut on
// its own: taking the width from the truncated right edge, 470.9 + 18.99 = 489.89, would give 19
// instead of 18.
TEST(Geometry, FoundBoxesAreTruncatedTowardZero) {
  struct Case {
    double l, t, w, h;
    platform::Rect want;
  };
  for (Case c : {Case{470.0, 540.0, 18.0, 18.0, {470, 540, 18, 18}},
                 Case{470.9, 540.5, 18.99, 18.01, {470, 540, 18, 18}}, Case{-0.7, 0.3, 22.5, 22.5, {0, 0, 22, 22}}})
    EXPECT_EQ(truncate_box(c.l, c.t, c.w, c.h), c.want);
}

}  // namespace
}  // namespace serindo
