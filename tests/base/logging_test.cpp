// Log records on standard error: one line each, "LEVEL:logger:message".
#include "base/logging.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "shared/const_data.h"
#include "support/temp_dir.h"

using namespace serindo;

namespace {

// GoogleTest allows one stderr capture at a time, so write must not call captured() itself. The
// result is all that reached standard error meanwhile, so a stray extra line shows up too.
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
  // A real newline in text must come out as a backslash and an n, so the forged INFO record stays
  // inside its own line. The bell literal is split before "del" because a hex escape would take d
  // and e as further digits, and the nul case passes its length of 7 because a plain literal would
  // end at the zero byte.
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
  // A second handler would write the record twice, and the comparison with the whole text would
  // fail.
  EXPECT_EQ(captured([] { LOG_INFO("once"); }), "INFO:root:once\n");
}

// Binary mode keeps line ends as they are on disk, so sizes and texts compare byte for byte. A
// file that cannot be opened gives an empty string.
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
  // Declared after tmp_ because members are initialised in order and this one reads the path from
  // it.
  const std::filesystem::path dir_ = tmp_.path();
};

TEST_F(LogFile, HoldsTheSameLinesAsStandardErrorAddedToWhatItHeld) {
  const auto path = dir_ / cLOG_FILE_NAME;
  { std::ofstream(path, std::ios::binary) << "INFO:root:an earlier run\n"; }
  // The temporary stream above is closed at the end of its statement, so the earlier line is
  // already on disk and opening has to append to it.
  ASSERT_TRUE(open_log_file(path));
  const std::string on_stderr = captured([] {
    LOG_INFO("{} {}", "보스", 3);
    library_logger("grpc")->warn("slow");
  });
  EXPECT_EQ(on_stderr, "INFO:root:보스 3\nWARNING:grpc:slow\n");
  // Read while the log file is still open, so this also requires that both records have been
  // flushed.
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
    // At most nine lines of 110 bytes fit in 1000 (990, a tenth would make 1100), so 60 lines need
    // at least seven files, of which the current one and two old ones may remain.
    for (int i = 0; i < 60; ++i) LOG_INFO("{}", line);
  });
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  // A directory iterator gives its entries in no fixed order.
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
    // Opened inside the capture because the failure is itself logged to standard error. The flag
    // starts as true, so the false expected below can only come from this call.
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

TEST(LogExcerpt, LongTextsAreCutAtACharacterWithTheirLengthNoted) {
  const std::string boss = "보";  // three bytes in UTF-8
  std::string korean;
  // 201 characters are 603 bytes, and the expected cut at byte 600 leaves 200 whole ones. Counting
  // bytes instead would stop at byte 200, two bytes into the 67th character.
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
  // An explicit limit replaces the default of 200 characters.
  EXPECT_EQ(log_excerpt("abcdef", 3), "abc... (3 of 6 characters)");
}

}  // namespace
