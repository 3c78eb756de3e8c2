// The gate's probes: the scale factor's steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/probes.h"

using namespace serindo;

namespace {

// A screen device context that answers fixed densities and records the calls.
class StandInDensity : public platform::ScreenDensity {
 public:
  // With obtainable false, get_dc() fails although the densities are set, which separates a
  // missing context from bad densities.
  StandInDensity(bool obtainable, int dpi_x, int dpi_y) : obtainable_(obtainable), dpi_x_(dpi_x), dpi_y_(dpi_y) {}
  bool get_dc() override {
    calls.push_back("get");
    return obtainable_;
  }
  int get_device_caps(int index) override {
    calls.push_back("caps " + std::to_string(index));
    if (index == 88) return dpi_x_;
    if (index == 90) return dpi_y_;
    // An answer that is no density, so a probe asking for a wrong index could not get a plausible
    // scale.
    return -1;
  }
  void release_dc() override { calls.push_back("release"); }
  std::vector<std::string> calls;

 private:
  bool obtainable_;
  int dpi_x_, dpi_y_;
};

// An expected value of nullopt means that no scale can be told from the two densities.
struct DensityCase {
  int dpi_x;
  int dpi_y;
  std::optional<double> expected;
};

class ScaleFactor : public testing::TestWithParam<DensityCase> {};

TEST_P(ScaleFactor, AsksBothAxesReleasesThenCompares) {
  const DensityCase c = GetParam();
  StandInDensity screen(true, c.dpi_x, c.dpi_y);
  std::optional<double> got = get_scale_factor(screen);
  // Presence is asserted first, since the value below is read without a check of its own.
  ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.dpi_x << "/" << c.dpi_y;
  if (c.expected) {
    EXPECT_EQ(*got, *c.expected);  // exact: the gate compares with 1.0 exactly
  }
  // Holds for the refused densities too: both axes are read even when the first is 0, and the
  // context is released exactly once. An early return between get and release would leak it and
  // fail here.
  EXPECT_EQ(screen.calls, (std::vector<std::string>{"get", "caps 88", "caps 90", "release"}));
}

// The scale is the common density over 96: 120 gives 1.25 and 144 gives 1.5. Unequal axes have no
// single scale. The 0/0 row shows that equality is not enough, as a zero density must give nothing
// rather than 0.0.
INSTANTIATE_TEST_SUITE_P(Cases, ScaleFactor,
                         testing::Values(DensityCase{96, 96, 1.0}, DensityCase{120, 120, 1.25},
                                         DensityCase{144, 144, 1.5}, DensityCase{96, 120, std::nullopt},
                                         DensityCase{120, 96, std::nullopt}, DensityCase{0, 96, std::nullopt},
                                         DensityCase{96, 0, std::nullopt}, DensityCase{0, 0, std::nullopt}),
                         [](const testing::TestParamInfo<DensityCase>& info) {
                           // Builds names such as Dpi96x120; googletest needs them unique and made
                           // of letters, digits or underscores.
                           return "Dpi" + std::to_string(info.param.dpi_x) + "x" + std::to_string(info.param.dpi_y);
                         });

TEST(ScaleFactorWithoutDeviceContext, IsAbsentAndReleasesNothing) {
  // The densities are good ones, so the absent result can come from the failed get_dc() alone. A
  // context that was not obtained must not be released.
  StandInDensity screen(false, 96, 96);
  EXPECT_FALSE(get_scale_factor(screen).has_value());
  EXPECT_EQ(screen.calls, std::vector<std::string>{"get"});
}

}  // namespace
