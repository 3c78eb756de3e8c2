// Log records on standard error: one line each, "LEVEL:logger:message".
#include <gtest/gtest.h>

#include <string>

#include "app/common.h"
#include "app/logging.h"

using namespace serindo;

namespace {

// Returns what reached standard error while the callback ran. Googletest allows one capture at a
// time, so calls must not be nested.
std::string captured(const std::function<void()>& write) {
  testing::internal::CaptureStderr();
  write();
  return testing::internal::GetCapturedStderr();
}

TEST(Logging, RecordsReadLevelLoggerAndMessage) {
  configure_logging();
  // A fixed size stands in for the display, so the record's text is the same on each machine. The
  // source is process-wide and is reset below, before later tests can read it.
  set_display_size_source([] { return DisplaySize{1920, 1080}; });
  EXPECT_EQ(captured([] { get_win_res_type(); }), "DEBUG:root:get_win_res_type - 1920 x 1080\n");
  set_display_size_source(nullptr);

  EXPECT_EQ(captured([] { LOG_INFO("{} {}", "보스", 3); }), "INFO:root:보스 3\n");
  EXPECT_EQ(captured([] { LOG_ERROR("x"); }), "ERROR:root:x\n");
  EXPECT_EQ(captured([] { LOG_DEBUG("multi\nline"); }), "DEBUG:root:multi\nline\n");
}

TEST(Logging, LibraryLoggersShareLevelAndFormat) {
  auto grpc = library_logger("grpc");
  EXPECT_EQ(captured([&] { grpc->debug("channel up"); }), "DEBUG:grpc:channel up\n");
  EXPECT_EQ(captured([&] { grpc->warn("slow"); }), "WARNING:grpc:slow\n");
  // Below debug nothing is written.
  EXPECT_EQ(captured([&] { grpc->trace("noise"); }), "");
}

TEST(Logging, ConfiguringTwiceKeepsOneHandler) {
  // A second handler would print the record twice, and the comparison of the whole text would
  // fail.
  configure_logging();
  configure_logging();
  EXPECT_EQ(captured([] { LOG_INFO("once"); }), "INFO:root:once\n");
}

}  // namespace

#include <wx/init.h>
#include <wx/log.h>

#include "app/toolkit_log.h"

namespace {

// Reopening the unnamed namespace in the same source file continues the earlier one, so captured()
// is still in reach.
TEST(Logging, ToolkitRecordsGoToTheSameLogNotToBoxes) {
  // Keeps the toolkit initialised until the test's scope ends.
  wxInitializer toolkit;
  ASSERT_TRUE(toolkit.IsOk());
  configure_logging();
  route_toolkit_log();
  EXPECT_EQ(captured([] { wxLogError("cannot open %s", "x.png"); }), "ERROR:wx:cannot open x.png\n");
  EXPECT_EQ(captured([] { wxLogWarning("careful"); }), "WARNING:wx:careful\n");
  EXPECT_EQ(captured([] { wxLogMessage("%s", wxString::FromUTF8("하나")); }), "INFO:wx:하나\n");
  // wxLog drops verbose records by default, so this also proves that the routing turned them on.
  EXPECT_EQ(captured([] { wxLogVerbose("detail"); }), "DEBUG:wx:detail\n");
}

}  // namespace
