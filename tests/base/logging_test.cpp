// Log records on standard error: one line each, "LEVEL:logger:message".
#include "base/logging.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "support/planted_link_win32.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8_path.h"
#include "shared/const_data.h"
#include "support/temp_dir.h"

using namespace serindo;

namespace {

std::string captured(const std::function<void()>& write) {
  testing::internal::CaptureStderr();
  write();
  return testing::internal::GetCapturedStderr();
}

TEST(Logging, RecordsReadLevelLoggerAndMessage) {
  configure_logging();
  EXPECT_EQ(captured([] { LOG_INFO("{} {}", "보스", 3); }), "INFO:root:보스 3\n");
  EXPECT_EQ(captured([] { LOG_ERROR("x"); }), "ERROR:root:x\n");
}

TEST(Logging, NoTextFromOutsideCanStartAnotherRecord) {
  configure_logging();
  const struct {
    std::string text, line;
  } cases[] = {
      {"1시간\nINFO:root:보스 : 출현중", "1시간\\nINFO:root:보스 : 출현중"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {"esc\x1b[2Jbell\x07"
       "del\x7f",
       "esc\\x1b[2Jbell\\x07del\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"next\u0085line\u2028sep\u2029", "next\\u0085line\\u2028sep\\u2029"},
      // Bidirectional overrides and isolates would show the line in another order.
      {"보스\u202e321\u202c \u2067x\u2069\u200f", "보스\\u202e321\\u202c \\u2067x\\u2069\\u200f"},
      {"bad \xff\xc3 bytes", "bad \\xff\\xc3 bytes"},
      {"C:\\게임\\odin 축복받은 티르", "C:\\게임\\odin 축복받은 티르"},  // backslashes and Korean as they are
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(captured([&] { LOG_INFO("{} : {}", "브로크", c.text); }), "INFO:root:브로크 : " + c.line + "\n");
  }
  // Library records too.
  EXPECT_EQ(captured([] { library_logger("grpc")->error("a\nERROR:root:b"); }), "ERROR:grpc:a\\nERROR:root:b\n");
}

TEST(Logging, LibraryLoggersShareLevelAndFormat) {
  auto grpc = library_logger("grpc");
  EXPECT_EQ(captured([&] { grpc->debug("channel up"); }), "DEBUG:grpc:channel up\n");
  EXPECT_EQ(captured([&] { grpc->warn("slow"); }), "WARNING:grpc:slow\n");
  // Below debug nothing is written.
  EXPECT_EQ(captured([&] { grpc->trace("noise"); }), "");
}

TEST(Logging, ConfiguringTwiceKeepsOneHandler) {
  configure_logging();
  configure_logging();
  EXPECT_EQ(captured([] { LOG_INFO("once"); }), "INFO:root:once\n");
}

std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LogFile : public ::testing::Test {
 protected:
  void TearDown() override { close_log_file(); }  // before the folder goes
  // A folder of this test's own, on every system (the Windows build runs it under Wine).
  testsupport::TempDir tmp_{"serindo_log_test"};
  const std::filesystem::path dir_ = tmp_.path();
};

TEST_F(LogFile, HoldsTheSameLinesAsStandardErrorAddedToWhatItHeld) {
  const auto path = dir_ / cLOG_FILE_NAME;
  { std::ofstream(path, std::ios::binary) << "INFO:root:an earlier run\n"; }
  ASSERT_TRUE(open_log_file(path));
  const std::string on_stderr = captured([] {
    LOG_INFO("{} {}", "보스", 3);
    library_logger("grpc")->warn("slow");
  });
  EXPECT_EQ(on_stderr, "INFO:root:보스 3\nWARNING:grpc:slow\n");
  EXPECT_EQ(file_text(path), "INFO:root:an earlier run\n" + on_stderr);
  close_log_file();
  captured([] { LOG_INFO("after"); });
  EXPECT_EQ(file_text(path).find("after"), std::string::npos);
}

TEST_F(LogFile, RotatesAtItsSizeKeepingTwoOldFiles) {
  const auto path = dir_ / "serindo-ocr.log";
  ASSERT_TRUE(open_log_file(path, 1000, 2));
  const std::string line(99, 'x');  // 110 bytes a line with "INFO:root:" and the line end
  captured([&] {
    for (int i = 0; i < 60; ++i) LOG_INFO("{}", line);
  });
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"serindo-ocr.1.log", "serindo-ocr.2.log", "serindo-ocr.log"}));
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const std::string text = file_text(dir_ / name);
    EXPECT_LE(text.size(), 1000u);
    EXPECT_EQ(text.size() % (line.size() + 11), 0u);  // whole lines only
  }
}

TEST_F(LogFile, AFileThatCannotBeWrittenIsAnErrorRecordAndTheLogGoesOn) {
  std::filesystem::create_directory(dir_ / cLOG_FILE_NAME);  // a folder where the file would be
  bool opened = true;
  std::string why;
  const std::string on_stderr = captured([&] {
    opened = open_log_file(dir_ / cLOG_FILE_NAME, kLogFileMaxBytes, kLogFilesKept, &why);
    LOG_INFO("still here");
  });
  EXPECT_FALSE(opened);
  // The reason, for the box that tells a user without a console.
  EXPECT_FALSE(why.empty());
  EXPECT_NE(on_stderr.find(why), std::string::npos) << on_stderr;
  EXPECT_EQ(on_stderr.rfind(std::string("ERROR:root:") + cLOG_LOG_FILE_FAILED, 0), 0u) << on_stderr;
  EXPECT_TRUE(on_stderr.ends_with("\nINFO:root:still here\n")) << on_stderr;
}

// Makes `link` a symbolic link to `target`, as the program would see one
// (on Windows a reparse point). False where the system cannot make one: Wine
// 8 answers CreateSymbolicLinkW with success and makes nothing, and shows a
// Unix link as the file it leads to. With `any_kind` a Unix link under Wine
// will do (for a rename over the name, which replaces the link itself).
bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link, bool any_kind = false) {
#ifdef _WIN32
  const auto how = testsupport::plant_link(std::filesystem::absolute(target), link);
  if (how == testsupport::PlantedLink::reparse_point) return true;
  if (how == testsupport::PlantedLink::unix_symlink && !any_kind) testsupport::remove_link(link, how);
  if (how != testsupport::PlantedLink::none && any_kind) return true;
  std::cout << "[   NOTE   ] no symbolic link can be made at " << link.string() << " here\n";
  return false;
#else
  (void)any_kind;
  std::filesystem::create_symlink(target, link);
  return true;
#endif
}

// The program runs with administrator rights in a folder others may write
// to: whatever was planted at the log's name, nothing is written through it.
TEST_F(LogFile, ALinkAtTheLogsNameIsRefusedAndWhatItLeadsToIsUntouched) {
  const auto path = dir_ / cLOG_FILE_NAME;
  const auto elsewhere = dir_ / "not-ours.txt";
  struct Case {
    const char* what;
    std::function<bool()> plant;  // false: cannot be planted on this system
    const char* why;
  } cases[] = {
      {"a symbolic link to a file", [&] { return make_symlink(elsewhere, path); }, cMSG_FILE_IS_LINK},
      {"a symbolic link that leads nowhere yet", [&] { return make_symlink(dir_ / "nowhere.txt", path); },
       cMSG_FILE_IS_LINK},
      {"a hard link",
       [&] {
         std::filesystem::create_hard_link(elsewhere, path);
         return true;
       },
       cMSG_FILE_HAS_LINKS},
#ifndef _WIN32
      {"a FIFO (no reader: the open must not wait)", [&] { return mkfifo(path.c_str(), 0600) == 0; },
       "No such device or address"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path);
    std::filesystem::remove(dir_ / "nowhere.txt");
    { std::ofstream(elsewhere, std::ios::binary) << "someone else's"; }
    try {
      if (!c.plant()) continue;
    } catch (const std::filesystem::filesystem_error& e) {
      ADD_FAILURE() << "cannot plant it here: " << e.what();
      continue;
    }
    bool opened = true;
    std::string why;
    const std::string on_stderr = captured([&] {
      opened = open_log_file(path, kLogFileMaxBytes, kLogFilesKept, &why);
      LOG_INFO("a record");
    });
    EXPECT_FALSE(opened);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(on_stderr.rfind(std::string("ERROR:root:") + cLOG_LOG_FILE_FAILED, 0), 0u) << on_stderr;
    EXPECT_EQ(file_text(elsewhere), "someone else's");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "nowhere.txt"));
  }
}

TEST_F(LogFile, RotationReplacesALinkAtAnOldFilesNameAndNeverWritesThroughIt) {
  const auto path = dir_ / "serindo-ocr.log";
  const auto elsewhere = dir_ / "not-ours.txt";
  { std::ofstream(elsewhere, std::ios::binary) << "someone else's"; }
  ASSERT_TRUE(make_symlink(elsewhere, dir_ / "serindo-ocr.1.log", true));
  ASSERT_TRUE(make_symlink(elsewhere, dir_ / "serindo-ocr.2.log", true));
  ASSERT_TRUE(open_log_file(path, 1000, 2));
  captured([&] {
    for (int i = 0; i < 30; ++i) LOG_INFO("{}", std::string(99, 'x'));
  });
  close_log_file();
  EXPECT_EQ(file_text(elsewhere), "someone else's");
  for (const char* name : {"serindo-ocr.1.log", "serindo-ocr.2.log"}) {
    EXPECT_FALSE(std::filesystem::is_symlink(dir_ / name)) << name;
    EXPECT_EQ(file_text(dir_ / name).size(), 990u) << name;  // nine whole lines
  }
}

TEST_F(LogFile, AFolderWhoseNameIsKoreanHoldsTheLog) {
  const auto folder = dir_ / utf8_path("오딘 세린도");
  std::filesystem::create_directory(folder);
  const auto path = folder / cLOG_FILE_NAME;
  ASSERT_TRUE(open_log_file(path, 1000, 2));
  captured([&] {
    for (int i = 0; i < 12; ++i) LOG_INFO("{}", std::string(99, 'x'));
  });
  close_log_file();
  EXPECT_EQ(file_text(path).size(), 330u);
  EXPECT_EQ(file_text(folder / "serindo-ocr.1.log").size(), 990u);
}

TEST(LogExcerpt, LongTextsAreCutAtACharacterWithTheirLengthNoted) {
  const std::string boss = "보";  // three bytes in UTF-8
  std::string korean;
  for (int i = 0; i < 201; ++i) korean += boss;
  struct Case {
    std::string text, excerpt;
  } cases[] = {
      {"", ""},
      {"20분 30초", "20분 30초"},
      {std::string(200, 'a'), std::string(200, 'a')},
      {std::string(201, 'a'), std::string(200, 'a') + "... (200 of 201 characters)"},
      {korean.substr(0, 600), korean.substr(0, 600)},
      {korean, korean.substr(0, 600) + "... (200 of 201 characters)"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_excerpt(c.text), c.excerpt) << c.text.size();
  EXPECT_EQ(log_excerpt("abcdef", 3), "abc... (3 of 6 characters)");
}

}  // namespace
