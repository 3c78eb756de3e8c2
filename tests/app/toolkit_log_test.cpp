// The toolkit's own log records go to the program's log, never to boxes.
#include "app/toolkit_log.h"

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>

#include <functional>
#include <string>

#include "base/logging.h"

using namespace serindo;

namespace {

std::string captured(const std::function<void()>& write) {
  testing::internal::CaptureStderr();
  write();
  return testing::internal::GetCapturedStderr();
}

TEST(Logging, ToolkitRecordsGoToTheSameLogNotToBoxes) {
  // Declared first so that the toolkit is up before its log is routed and stays up through the
  // last record.
  wxInitializer toolkit;
  ASSERT_TRUE(toolkit.IsOk());
  configure_logging();
  route_toolkit_log();
  // The toolkit expands its own format before the record is passed on, so the log line holds the
  // finished text.
  EXPECT_EQ(captured([] { wxLogError("cannot open %s", "x.png"); }), "ERROR:wx:cannot open x.png\n");
  EXPECT_EQ(captured([] { wxLogWarning("careful"); }), "WARNING:wx:careful\n");
  EXPECT_EQ(captured([] { wxLogMessage("%s", wxString::FromUTF8("하나")); }), "INFO:wx:하나\n");
  // Verbose records are off by default in wxLog; the routing has to enable them for this line to
  // appear.
  EXPECT_EQ(captured([] { wxLogVerbose("detail"); }), "DEBUG:wx:detail\n");
}

}  // namespace
