// Log records on standard error: one line each, "LEVEL:logger:message".
#include "base/logging.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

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
  configure_logging();
  configure_logging();
  EXPECT_EQ(captured([] { LOG_INFO("once"); }), "INFO:root:once\n");
}

}  // namespace
