// The working folder's lock, on the backend this was built with: the second
// taker finds it held until the first lets it go, folders are told apart,
// and (Windows) the mutex's name fits the system's rules whatever the path.
// The holder's record names its process to the second taker; a record
// broken, cut short or left by a process gone names none.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

std::uint32_t this_process() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<std::uint32_t>(getpid());
#endif
}

TEST(InstanceLock, TheSecondTakerReadsTheHoldersProcessId) {
  const fs::path folder = fresh_folder("record");
  InstanceLockResult first = take_instance_lock(folder);
  ASSERT_NE(first.lock, nullptr) << first.error;
  EXPECT_TRUE(first.record_error.empty()) << first.record_error;
  InstanceLockResult second = take_instance_lock(folder);
  ASSERT_TRUE(second.held_elsewhere);
  EXPECT_EQ(second.holder_pid, this_process()) << second.holder_unknown;
}

TEST(InstanceRecord, OnlyAWholeProcessIdIsRead) {
  struct Case {
    std::string text;
    std::uint32_t pid;
  };
  const Case cases[] = {
      {"1234\n", 1234},
      {std::string("1234\n\0\0\0", 8), 1234},  // the section's NULs after it
      {"", 0},                                 // not written yet
      {std::string(32, '\0'), 0},
      {"12", 0},  // cut short while written
      {"12\n34\n", 0},
      {"0\n", 0},
      {"0012\n", 0},
      {"-5\n", 0},
      {" 12\n", 0},
      {"12a\n", 0},
      {"4294967296\n", 0},  // past 32 bits
      {std::string("12\n\0x", 5), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::string why;
    EXPECT_EQ(parse_instance_record(c.text, why), c.pid);
    EXPECT_EQ(why.empty(), c.pid != 0) << why;
  }
  std::string why;
  EXPECT_EQ(parse_instance_record(format_instance_record(4294967295u), why), 4294967295u);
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

TEST(InstanceLock, AMutexWithoutItsRecordNamesNoProcess) {
  // A holder that could not make its section (or has not yet).
  const fs::path folder = fresh_folder("norecord");
  const std::string name = instance_lock_name(folder);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  InstanceLockResult second = take_instance_lock(folder);
  EXPECT_TRUE(second.held_elsewhere);
  EXPECT_EQ(second.holder_pid, 0u);
  EXPECT_EQ(second.holder_unknown, "no record yet");
  CloseHandle(mutex);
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

TEST(InstanceLock, AFifoInPlaceOfTheLockFileIsRefusedWithoutWaiting) {
  const fs::path folder = fresh_folder("fifo");
  fs::remove(instance_lock_name(folder));
  ASSERT_EQ(::mkfifo(instance_lock_name(folder).c_str(), 0644), 0);
  // No lock of ours, and the start neither waits on it nor writes into it.
  InstanceLockResult taken = take_instance_lock(folder);
  EXPECT_EQ(taken.lock, nullptr);
  EXPECT_FALSE(taken.held_elsewhere);
  EXPECT_NE(taken.error.find("not a regular file"), std::string::npos) << taken.error;
  fs::remove(instance_lock_name(folder));
}

void overwrite(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

TEST(InstanceLock, ABrokenOrStaleRecordInTheHeldFileNamesNoProcess) {
  const fs::path folder = fresh_folder("stale");
  InstanceLockResult first = take_instance_lock(folder);
  ASSERT_NE(first.lock, nullptr) << first.error;
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  struct Case {
    std::string text, why;
  };
  const Case cases[] = {
      {std::to_string(child) + "\n", "has ended"},
      {"garbage\n", "not a process id"},
      {std::string(4096, '7'), "too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    overwrite(instance_lock_name(folder), c.text);
    InstanceLockResult second = take_instance_lock(folder);
    ASSERT_TRUE(second.held_elsewhere);
    EXPECT_EQ(second.holder_pid, 0u);
    EXPECT_NE(second.holder_unknown.find(c.why), std::string::npos) << second.holder_unknown;
    EXPECT_NE(second.holder_unknown.find("serindo-ocr.lock"), std::string::npos) << second.holder_unknown;
  }
  // The holder empties it on letting go: no process id outlives it.
  first.lock.reset();
  EXPECT_EQ(fs::file_size(instance_lock_name(folder)), 0u);
}
#endif

}  // namespace
