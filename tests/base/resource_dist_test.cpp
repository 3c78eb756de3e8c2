// The packaged distribution: resource folders beside the executable. This
// binary lives in a folder of its own, so creating the folders there cannot
// disturb another test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "base/resource.h"
#include "platform/probes.h"

using namespace serindo;
namespace fs = std::filesystem;

namespace {

class ResourcePath : public testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("serindo-dist-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    exe_dir_ = platform::executable_dir();
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
    std::error_code ec;
    fs::remove(exe_dir_ / "auth", ec);
    fs::remove(exe_dir_ / "images", ec);
  }
  fs::path old_cwd_, dir_, exe_dir_;
};

TEST_F(ResourcePath, InsideTheDistributionIsBesideTheExecutable) {
  // The packaged distribution keeps "auth" and "images" beside the executable.
  const fs::path& exe_dir = exe_dir_;
  ASSERT_FALSE(exe_dir.empty());
  ASSERT_FALSE(fs::exists(exe_dir / "auth")) << "leftover from an earlier run";
  fs::create_directory(exe_dir / "auth");
  EXPECT_EQ(fs::path(resource_path("auth/x.json")), fs::canonical(dir_) / "auth" / "x.json")
      << "one folder alone is not the distribution";
  fs::create_directory(exe_dir / "images");
  std::string inside = resource_path("images/clockicon_s.png");
  EXPECT_EQ(fs::path(inside), exe_dir / "images" / "clockicon_s.png");
}

}  // namespace
