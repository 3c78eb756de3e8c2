#include <gtest/gtest.h>

#include "recognition/botam_check_thread.h"

namespace serindo {
namespace {

using platform::Rect;

TEST(BotamCaptureRegion, RunsFromTheIconsRightEdgeToTheZonesOverTheZonesHeight) {
  struct Case {
    Rect zone, icon, capture;
  } cases[] = {
      // Class "s", zone 0, game window at (10, 10).
      {{459, 537, 223, 29}, {470, 540, 18, 18}, {488, 537, 194, 29}},
      // The icon's top and height play no part.
      {{459, 537, 223, 29}, {470, 500, 18, 90}, {488, 537, 194, 29}},
      // Class "l", zone 7 at (10, 10), the icon flush with the zone's left edge.
      {{1411, 892, 249, 30}, {1411, 896, 22, 22}, {1433, 892, 227, 30}},
  };
  for (const auto& c : cases) EXPECT_EQ(botam_capture_region(c.zone, c.icon), c.capture);
}

}  // namespace
}  // namespace serindo
