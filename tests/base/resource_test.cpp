// The resource base directory outside the packaged distribution.
#include "base/resource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

using namespace serindo;
namespace fs = std::filesystem;

namespace {

class ResourcePath : public testing::Test {
 protected:
  testsupport::TempCwd cwd_{"serindo-res"};  // the working directory while the test runs
  const fs::path dir_ = cwd_.path();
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
