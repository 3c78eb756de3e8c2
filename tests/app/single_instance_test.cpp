// A second start brings forward the window of the program that holds the
// folder's lock, not another folder's program of the same title; a holder it
// cannot find leaves the window chosen by title, and the log says why.
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/const_data.h"
#include "support/fake_desktop.h"
#include "support/log_capture.h"

using namespace serindo;

namespace {

bool logged(const testsupport::LogCapture& log, const std::string& start) {
  for (const auto& r : log.root_records())
    if (r.message.rfind(start, 0) == 0) return true;
  return false;
}

class SecondStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // Listed first: another folder's program, then this folder's.
    elsewhere = desktop.add_window(std::string(cAPP_TITLE) + " v1.94", {0, 0, 400, 300});
    elsewhere->set_process_id(100);
    dialog = desktop.add_window("알림", {10, 10, 200, 100});
    dialog->set_process_id(200);
    ours = desktop.add_window(cAPP_TITLE, {500, 0, 400, 300});
    ours->set_process_id(200);
  }
  testsupport::FakeDesktop desktop;
  std::shared_ptr<testsupport::FakeWindow> elsewhere, dialog, ours;
};

TEST_F(SecondStart, TheHoldersMainWindowComesForwardNotTheFirstOfItsTitle) {
  testsupport::LogCapture log;
  ours->minimize();
  EXPECT_TRUE(bring_running_program_forward(desktop, 200, ""));
  EXPECT_TRUE(ours->is_active());
  EXPECT_FALSE(ours->is_minimized());
  EXPECT_FALSE(elsewhere->is_active());
  EXPECT_TRUE(logged(log, std::string(cLOG_HOLDER_WINDOW) + "200"));
}

TEST_F(SecondStart, AnUnknownOrWindowlessHolderFallsBackToTheTitleAndSaysWhy) {
  struct Case {
    std::uint32_t pid;
    std::string why;
    std::string line;
  };
  const Case cases[] = {
      {0, "no record yet", std::string(cLOG_HOLDER_UNKNOWN) + "no record yet"},
      {300, "", std::string(cLOG_HOLDER_WINDOW_NOT_FOUND) + "300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    elsewhere->set_active(false);
    testsupport::LogCapture log;
    EXPECT_TRUE(bring_running_program_forward(desktop, c.pid, c.why));
    EXPECT_TRUE(elsewhere->is_active());
    EXPECT_TRUE(logged(log, c.line));
  }
}

TEST_F(SecondStart, AWindowClosedWhileSearchedIsPassedOver) {
  // The holder's window went between listing and asking: the title decides.
  ours->close();
  testsupport::LogCapture log;
  EXPECT_TRUE(bring_running_program_forward(desktop, 200, ""));
  EXPECT_TRUE(elsewhere->is_active());
  EXPECT_TRUE(logged(log, std::string(cLOG_HOLDER_WINDOW_NOT_FOUND) + "200"));
}

}  // namespace
