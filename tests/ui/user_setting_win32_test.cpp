// The settings file on Windows: a replacement that another program holds up
// for a moment is waited for, one held up for good is reported, and the
// read-only attribute keeps the file as it is. The holder here is a thread of
// this process that opens the file as an antivirus scanner or a cloud sync
// client does (no FILE_SHARE_DELETE).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "base/safe_file.h"
#include "shared/const_key.h"
#include "support/log_capture.h"
#include "support/planted_link_win32.h"
#include "support/temp_dir.h"
#include "ui/user_setting.h"

using namespace serindo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class UserSettingOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = m_dir.path() / cUSER_SETTING_FILE_NAME;
    ASSERT_TRUE(write_user_setting_file(m_path, default_user_setting()));
    m_changed = default_user_setting();
    m_changed[kUS_SEND_TO_WS] = false;
  }
  // Before the folder goes: a read-only file would stay behind.
  void TearDown() override { SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL); }
  std::string content() const {
    std::ifstream in(m_path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  testsupport::TempDir m_dir{"user_setting_win32_test"};
  fs::path m_path;
  Value m_changed;
  testsupport::LogCapture m_log;
};

// Keeps the settings file open for `hold` on a thread of its own.
class FileHolder {
 public:
  FileHolder(const fs::path& path, std::chrono::milliseconds hold) {
    auto is_open = m_opened.get_future();
    m_thread = std::thread([this, path, hold] {
      HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      m_opened.set_value(h != INVALID_HANDLE_VALUE);
      if (h == INVALID_HANDLE_VALUE) return;
      std::this_thread::sleep_for(hold);
      CloseHandle(h);
    });
    m_held = is_open.get();
  }
  ~FileHolder() { m_thread.join(); }
  bool held() const { return m_held; }

 private:
  std::promise<bool> m_opened;  // set by the holding thread, read by the constructor
  std::thread m_thread;
  bool m_held = false;
};

TEST_F(UserSettingOnWindows, AReplacementHeldUpForAMomentIsDoneOnceReleased) {
  FileHolder holder(m_path, 300ms);
  ASSERT_TRUE(holder.held());
  EXPECT_TRUE(write_user_setting_file(m_path, m_changed));
  EXPECT_EQ(content(), format_user_setting(m_changed));
  EXPECT_TRUE(m_log.at("ERROR").empty());
}

TEST_F(UserSettingOnWindows, AReplacementHeldUpForGoodIsReportedAndLeavesTheFile) {
  const std::string before = content();
  bool written = true;
  std::string why;
  {
    FileHolder holder(m_path, 2500ms);
    ASSERT_TRUE(holder.held());
    const auto start = std::chrono::steady_clock::now();
    written = write_user_setting_file(m_path, m_changed, &why);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(content(), before);
  EXPECT_NE(why.find("still refused after"), std::string::npos) << why;
  const auto errors = m_log.at("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(cLOG_USER_SETTING_WRITE_FAILED, 0), 0u) << errors[0];
  for (const auto& e : fs::directory_iterator(m_dir.path()))
    EXPECT_NE(e.path().extension(), ".tmp") << "left behind: " << e.path().string();
}

TEST_F(UserSettingOnWindows, TheReadOnlyAttributeKeepsTheFileAndTheSettingsLiveInMemory) {
  const std::string before = content();
  ASSERT_TRUE(SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(write_user_setting_file(m_path, m_changed));
  EXPECT_EQ(content(), before);

  UserSettingPersistence persistence(m_path);
  Value setting;
  persistence.load(setting);
  const std::string notice = persistence.take_notice();
  EXPECT_NE(notice.find(cMSG_USER_SETTING_NOT_SAVED), std::string::npos) << notice;
  EXPECT_NE(notice.find(cMSG_USER_SETTING_READ_ONLY), std::string::npos) << notice;
  EXPECT_FALSE(persistence.save(m_changed));
  EXPECT_EQ(content(), before);
}

// The program runs with administrator rights in a folder others may write
// to: a link planted at the name the old temporary file had leads nowhere the
// program writes.
TEST_F(UserSettingOnWindows, APlantedLinkAtTheTemporaryNameIsNeverWrittenThrough) {
  const fs::path elsewhere = m_dir.path() / "not-ours.txt";
  { std::ofstream(elsewhere, std::ios::binary) << "someone else's"; }
  fs::path planted = m_path;
  planted += ".tmp";
  const testsupport::PlantedLink how = testsupport::plant_link(elsewhere, planted);
  if (how == testsupport::PlantedLink::none) GTEST_SKIP() << "no symbolic link can be made here";
  EXPECT_TRUE(write_user_setting_file(m_path, m_changed));
  EXPECT_EQ(content(), format_user_setting(m_changed));
  EXPECT_FALSE(testsupport::is_reparse_point(m_path));
  {
    std::ifstream in(elsewhere, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone else's");
  }
  EXPECT_TRUE(testsupport::remove_link(planted, how));
}

// CREATE_NEW on the name itself: whatever the name holds, a link or a file,
// the temporary file is never opened through it.
TEST_F(UserSettingOnWindows, TheTemporaryFileIsAlwaysANewFileOfItsOwn) {
  const fs::path elsewhere = m_dir.path() / "not-ours.txt";
  { std::ofstream(elsewhere, std::ios::binary) << "someone else's"; }
  const fs::path a = temporary_name_for(m_path), b = temporary_name_for(m_path);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), m_dir.path());
  EXPECT_EQ(a.filename().wstring().rfind(L"user_setting.json.", 0), 0u);
  HANDLE taken = CreateFileW(a.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  ASSERT_NE(taken, INVALID_HANDLE_VALUE);
  CloseHandle(taken);
  HANDLE again = CreateFileW(a.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  EXPECT_EQ(again, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  DeleteFileW(a.c_str());
}

// Wide names throughout: a folder name that is not ASCII works also where the
// narrow calls use another code page (Wine's is 1252 here; Windows before
// 10 1903 ignores the manifest's UTF-8).
TEST_F(UserSettingOnWindows, AFolderWhoseNameIsKoreanHoldsTheSettingsAndTheirCopy) {
  const fs::path folder = m_dir.path() / L"오딘 세린도";
  fs::create_directory(folder);
  const fs::path path = folder / cUSER_SETTING_FILE_NAME;
  UserSettingPersistence persistence(path);
  Value setting;
  persistence.load(setting);
  EXPECT_EQ(persistence.take_notice(), "");
  setting[kUS_DISCORD_SERVER_ID] = std::uint64_t{123456789012345678};
  ASSERT_TRUE(persistence.save(setting));
  Value reread;
  UserSettingPersistence(path).load(reread);
  EXPECT_EQ(reread, setting);

  // An unreadable file is kept beside it, and the box names both in full.
  { std::ofstream(path, std::ios::binary) << "{"; }
  UserSettingPersistence again(path);
  again.load(reread);
  const std::string notice = again.take_notice();
  EXPECT_NE(notice.find("오딘 세린도\\user_setting.json.bak"), std::string::npos) << notice;
  std::ifstream kept(folder / L"user_setting.json.bak", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{");
  EXPECT_TRUE(m_log.at("ERROR").size() == 1u);
}

}  // namespace
