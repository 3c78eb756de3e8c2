// The resolution class of the primary display and its debug record.
#include "game/resolution.h"

#include <gtest/gtest.h>

#include <string>

#include "base/logging.h"
#include "support/fake_desktop.h"

using namespace serindo;

namespace {

struct SizeCase {
  int width;
  int height;
  const char* expected;
};

class ResolutionClass : public testing::TestWithParam<SizeCase> {};

TEST_P(ResolutionClass, FollowsTheExactPixelSize) {
  const SizeCase c = GetParam();
  testsupport::FakeDesktop desktop({c.width, c.height});
  EXPECT_EQ(get_win_res_type(desktop), c.expected) << c.width << " x " << c.height;
}

INSTANTIATE_TEST_SUITE_P(Table, ResolutionClass,
                         testing::Values(SizeCase{1920, 1080, "s"}, SizeCase{1920, 1200, "s"},
                                         SizeCase{2560, 1440, "l"}, SizeCase{2560, 1600, "l"},
                                         SizeCase{5120, 1440, "l"}, SizeCase{3840, 1600, "l"},
                                         // near misses, other common sizes, swapped axes
                                         SizeCase{1920, 1201, "n"}, SizeCase{2560, 1080, "n"},
                                         SizeCase{3840, 2160, "n"}, SizeCase{1600, 900, "n"}, SizeCase{1080, 1920, "n"},
                                         SizeCase{1200, 1920, "n"}, SizeCase{1440, 2560, "n"}, SizeCase{0, 0, "n"},
                                         SizeCase{-1920, -1080, "n"}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           auto side = [](int n) { return (n < 0 ? "Minus" : "") + std::to_string(n < 0 ? -n : n); };
                           return side(info.param.width) + "x" + side(info.param.height);
                         });

TEST(ResolutionClassRecord, NamesTheSizeAsked) {
  configure_logging();
  testsupport::FakeDesktop desktop({1920, 1080});
  testing::internal::CaptureStderr();
  get_win_res_type(desktop);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "DEBUG:root:get_win_res_type - 1920 x 1080\n");
}

}  // namespace
