// The packaged distribution: resource folders beside the executable. This
// binary lives in a folder of its own, so creating the folders there cannot
// disturb another test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "base/resource.h"
#include "platform/probes.h"
#include "support/temp_dir.h"

using namespace serindo;
namespace fs = std::filesystem;

namespace {

class ResourcePath : public testing::Test {
 protected:
  void SetUp() override { exe_dir_ = platform::executable_dir(); }
  void TearDown() override {
    std::error_code ec;
    fs::remove(exe_dir_ / "auth", ec);
    fs::remove(exe_dir_ / "images", ec);
  }
  testsupport::TempCwd cwd_{"serindo-dist"};  // the working directory while the test runs
  const fs::path dir_ = cwd_.path();
  fs::path exe_dir_;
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
