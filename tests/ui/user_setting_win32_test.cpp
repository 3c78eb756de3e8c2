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

#include "shared/const_key.h"
#include "support/log_capture.h"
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
  EXPECT_FALSE(fs::exists(m_path.string() + ".tmp"));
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

}  // namespace
