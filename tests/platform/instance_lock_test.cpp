// The working folder's lock, on the backend this was built with: the second
// taker finds it held until the first lets it go, folders are told apart,
// and (Windows) the mutex's name fits the system's rules whatever the path.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace serindo::platform;
namespace fs = std::filesystem;

namespace {

fs::path fresh_folder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("serindo-lock-test-" + name);
  fs::create_directories(folder);
  return fs::absolute(folder);
}

TEST(InstanceLock, ASecondTakerFindsItHeldUntilTheFirstLetsGo) {
  const fs::path folder = fresh_folder("one");
  const fs::path other = fresh_folder("two");
  InstanceLockResult first = take_instance_lock(folder);
  ASSERT_NE(first.lock, nullptr) << first.error;
  InstanceLockResult second = take_instance_lock(folder);
  EXPECT_EQ(second.lock, nullptr);
  EXPECT_TRUE(second.held_elsewhere);
  EXPECT_TRUE(second.error.empty()) << second.error;
  // Another folder is another program's.
  InstanceLockResult elsewhere = take_instance_lock(other);
  EXPECT_NE(elsewhere.lock, nullptr) << elsewhere.error;

  first.lock.reset();
  InstanceLockResult again = take_instance_lock(folder);
  EXPECT_NE(again.lock, nullptr) << again.error;
}

#ifdef _WIN32
TEST(InstanceLock, TheMutexNameIsTheFoldersWhateverItsCaseAndHoldsNoFurtherBackslash) {
  const std::string name = instance_lock_name(fs::path(L"C:\\Users\\\uc624\\\ub518 Serindo"));
  EXPECT_EQ(name, instance_lock_name(fs::path(L"c:\\users\\\uc624\\\ub518 serindo")));
  EXPECT_EQ(name, instance_lock_name(fs::path(L"C:/Users/\uc624/\ub518 Serindo")));
  EXPECT_NE(name, instance_lock_name(fs::path(L"C:\\Users\\\uc624\\\ub518 Serindo 2")));
  ASSERT_EQ(name.rfind("Local\\", 0), 0u);
  EXPECT_EQ(name.find('\\', 6), std::string::npos);
  EXPECT_LT(name.size(), 64u);
  // A folder longer than a mutex name may be.
  const fs::path deep = fs::path(L"C:\\") / std::wstring(400, L'a');
  EXPECT_LT(instance_lock_name(deep).size(), 64u);
}
#else
TEST(InstanceLock, ALinkInPlaceOfTheLockFileIsNotFollowed) {
  const fs::path folder = fresh_folder("link");
  const fs::path target = folder / "target";
  fs::remove(target);
  fs::remove(instance_lock_name(folder));
  fs::create_symlink(target, instance_lock_name(folder));
  InstanceLockResult taken = take_instance_lock(folder);
  EXPECT_EQ(taken.lock, nullptr);
  EXPECT_FALSE(taken.held_elsewhere);
  EXPECT_NE(taken.error.find("serindo-ocr.lock"), std::string::npos) << taken.error;
  EXPECT_FALSE(fs::exists(target));
  fs::remove(instance_lock_name(folder));
}
#endif

}  // namespace
