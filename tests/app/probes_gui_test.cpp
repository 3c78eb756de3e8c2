// The real probes on a virtual display of a known size and density
// (with-display --size WxH --dpi N; the test is told both).
#include <gtest/gtest.h>

#include <string>

#include "app/probes.h"
#include "app/ve_app.h"
#include "base/logging.h"
#include "game/resolution.h"
#include "platform/desktop.h"
#include "support/wx_test_main.h"

using namespace serindo;

namespace {

// Zeros mean the option was not given; the tests assert a positive value first and stop instead of
// comparing with nothing.
struct Expected {
  int width = 0, height = 0, dpi = 0;
};

Expected expected() {
  Expected e;
  // 14 and 13 are the lengths of the two option prefixes, so parsing starts at the value:
  // "--expect-size=1920x1080" gives width 1920 and height 1080. A changed prefix needs its offset
  // changed too.
  for (const std::string& a : testsupport::args()) {
    if (a.rfind("--expect-size=", 0) == 0) std::sscanf(a.c_str() + 14, "%dx%d", &e.width, &e.height);
    if (a.rfind("--expect-dpi=", 0) == 0) e.dpi = std::stoi(a.substr(13));
  }
  return e;
}

TEST(RealDisplay, ResolutionClassOfThePrimaryDisplay) {
  Expected e = expected();
  ASSERT_GT(e.width, 0);
  configure_logging();
  // The capture begins after the logging setup and ends before the checks, so it holds the probe's
  // own record.
  testing::internal::CaptureStderr();
  std::string type = get_win_res_type(platform::desktop());
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(type, win_res_type_of(e.width, e.height));
  EXPECT_EQ(log, "DEBUG:root:get_win_res_type - " + std::to_string(e.width) + " x " + std::to_string(e.height) + "\n");
}

TEST(RealDisplay, DensityOfBothAxesAndTheScaleFactor) {
  Expected e = expected();
  ASSERT_GT(e.dpi, 0);
  auto screen = platform::screen_density();
  ASSERT_TRUE(screen->get_dc());
  // Index 88 asks for the horizontal density and 90 for the vertical; this display has the same
  // value on both.
  EXPECT_EQ(screen->get_device_caps(88), e.dpi);
  EXPECT_EQ(screen->get_device_caps(90), e.dpi);
  EXPECT_EQ(screen->get_device_caps(12), 0);  // not a density index
  screen->release_dc();

  std::optional<double> scale = get_scale_factor();
  ASSERT_TRUE(scale.has_value());
  // The divisor is a double: 120 / 96.0 is 1.25, where integer division would give 1.
  EXPECT_EQ(*scale, e.dpi / 96.0);
}

}  // namespace

SERINDO_WX_TEST_MAIN(serindo::VeApp)
