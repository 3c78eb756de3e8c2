// The environment probes: resolution classes, the scale factor's steps and
// the resource base directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/common.h"
#include "shared/const_data.h"

using namespace serindo;
namespace fs = std::filesystem;

namespace {

struct SizeCase {
  int width;
  int height;
  const char* expected;
};

class ResolutionClass : public testing::TestWithParam<SizeCase> {
 protected:
  void TearDown() override { set_display_size_source(nullptr); }
};

TEST_P(ResolutionClass, FollowsTheExactPixelSize) {
  const SizeCase c = GetParam();
  set_display_size_source([c] { return DisplaySize{c.width, c.height}; });
  EXPECT_EQ(get_win_res_type(), c.expected) << c.width << " x " << c.height;
}

INSTANTIATE_TEST_SUITE_P(Table, ResolutionClass,
                         testing::Values(SizeCase{1920, 1080, "s"}, SizeCase{1920, 1200, "s"},
                                         SizeCase{2560, 1440, "l"}, SizeCase{2560, 1600, "l"},
                                         SizeCase{5120, 1440, "l"}, SizeCase{3840, 1600, "l"},
                                         // near misses, other common sizes, swapped axes
                                         SizeCase{1920, 1201, "n"}, SizeCase{2560, 1080, "n"},
                                         SizeCase{3840, 2160, "n"}, SizeCase{1600, 900, "n"}, SizeCase{1080, 1920, "n"},
                                         SizeCase{1200, 1920, "n"}, SizeCase{1440, 2560, "n"}, SizeCase{0, 0, "n"},
                                         SizeCase{-1920, -1080, "n"}));

// A screen device context that answers fixed densities and records the calls.
class StandInDensity : public platform::ScreenDensity {
 public:
  StandInDensity(bool obtainable, int dpi_x, int dpi_y) : obtainable_(obtainable), dpi_x_(dpi_x), dpi_y_(dpi_y) {}
  bool get_dc() override {
    calls.push_back("get");
    return obtainable_;
  }
  int get_device_caps(int index) override {
    calls.push_back("caps " + std::to_string(index));
    if (index == 88) return dpi_x_;
    if (index == 90) return dpi_y_;
    return -1;
  }
  void release_dc() override { calls.push_back("release"); }
  std::vector<std::string> calls;

 private:
  bool obtainable_;
  int dpi_x_, dpi_y_;
};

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
  ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.dpi_x << "/" << c.dpi_y;
  if (c.expected) {
    EXPECT_EQ(*got, *c.expected);  // exact: the gate compares with 1.0 exactly
  }
  EXPECT_EQ(screen.calls, (std::vector<std::string>{"get", "caps 88", "caps 90", "release"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaleFactor,
                         testing::Values(DensityCase{96, 96, 1.0}, DensityCase{120, 120, 1.25},
                                         DensityCase{144, 144, 1.5}, DensityCase{96, 120, std::nullopt},
                                         DensityCase{120, 96, std::nullopt}, DensityCase{0, 96, std::nullopt},
                                         DensityCase{96, 0, std::nullopt}, DensityCase{0, 0, std::nullopt}));

TEST(ScaleFactorWithoutDeviceContext, IsAbsentAndReleasesNothing) {
  StandInDensity screen(false, 96, 96);
  EXPECT_FALSE(get_scale_factor(screen).has_value());
  EXPECT_EQ(screen.calls, std::vector<std::string>{"get"});
}

class ResourcePath : public testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("serindo-res-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  fs::path old_cwd_, dir_;
};

TEST_F(ResourcePath, OutsideTheDistributionIsUnderTheWorkingDirectoryAndAbsolute) {
  std::string path = resource_path("images/clockicon.png");
  EXPECT_TRUE(fs::path(path).is_absolute()) << path;
  EXPECT_EQ(fs::path(path), fs::canonical(dir_) / "images" / "clockicon.png");
  // The file need not exist, and the relative part keeps its forward slashes.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_NE(resource_path("auth/firebase.json").find("auth/firebase.json"), std::string::npos);
}

TEST_F(ResourcePath, FollowsTheWorkingDirectoryAtEachCall) {
  fs::create_directories(dir_ / "other");
  std::string before = resource_path("auth/cloudvision.json");
  fs::current_path(dir_ / "other");
  std::string after = resource_path("auth/cloudvision.json");
  EXPECT_EQ(fs::path(after), fs::canonical(dir_) / "other" / "auth" / "cloudvision.json");
  EXPECT_NE(before, after);
}

}  // namespace
