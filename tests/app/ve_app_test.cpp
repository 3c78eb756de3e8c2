// The application object's init hook: gate, then a centred, shown window.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/display.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/probes.h"
#include "app/startup_failure.h"
#include "app/ve_app.h"
#include "game/resolution.h"
#include "platform/desktop.h"
#include "shared/const_data.h"
#include "support/store_env.h"
#include "support/wx_test_util.h"
#include "ui/modal.h"

using namespace serindo;

namespace {

// The main window opens the store while it is built: every test runs in a
// working directory of its own with a stand-in key, against the emulator.
class Init : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::make_service_account(cwd.path() / "auth" / "firebase.json");
    testsupport::seed_main_window_store(testsupport::shared_emulator());
    app = static_cast<VeApp*>(wxTheApp);
    app->frame = nullptr;
    set_message_hook([this](const std::string& text, const std::string& title, long) {
      shown.push_back(title + "|" + text);
      return wxOK;
    });
  }
  void TearDown() override {
    set_message_hook(nullptr);
    for (wxWindow* w : wxTopLevelWindows) w->Destroy();
    testsupport::process_pending();
  }
  testsupport::TempCwd cwd;
  VeApp* app = nullptr;
  std::vector<std::string> shown;
};

GateProbes stand_in(bool admin, const char* res, std::optional<double> scale) {
  return {[=] { return admin; }, [=] { return std::string(res); }, [=] { return scale; }};
}

TEST_F(Init, RefusedGateCreatesNoWindow) {
  EXPECT_FALSE(app->init_with(stand_in(false, "n", std::nullopt)));
  EXPECT_EQ(shown, std::vector<std::string>{std::string("경고|") + cMSG_NEED_ADMIN});
  EXPECT_EQ(app->frame, nullptr);
  EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
}

TEST_F(Init, PassedGateShowsTheMainWindowCentred) {
  ASSERT_TRUE(app->init_with(stand_in(true, "s", 1.0)));
  EXPECT_TRUE(shown.empty());
  ASSERT_NE(app->frame, nullptr);
  EXPECT_TRUE(app->frame->IsShown());
  // Shown, so the version check ran and put the version into the title.
  EXPECT_EQ(std::string(app->frame->GetTitle().utf8_str()), "오딘세린도-OCR v1.94");
  wxSize display = wxGetDisplaySize();
  EXPECT_EQ(app->frame->GetPosition(), wxPoint((display.x - 480) / 2, (display.y - 720) / 2));
  EXPECT_EQ(wxTopLevelWindows.GetCount(), 1u);
}

TEST_F(Init, WindowThatClosedItselfIsNotShown) {
  auto* frame = create_main_window();
  EXPECT_FALSE(closed_during_construction(frame));
  frame->Close();
  EXPECT_TRUE(closed_during_construction(frame));
  EXPECT_FALSE(frame->IsShown());
}

TEST_F(Init, AStoreThatCannotBeOpenedEndsTheStartWithoutAWindow) {
  testsupport::write_file(cwd.path() / "auth" / "firebase.json", "{ not a key");
  std::vector<std::string> boxes;
  set_startup_box_hook([&](const std::string& title, const std::string& text, bool error) {
    boxes.push_back(title + "|" + text + (error ? "|error" : "|warning"));
  });
  EXPECT_FALSE(app->init_with(stand_in(true, "s", 1.0)));
  set_startup_box_hook(nullptr);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(app->frame, nullptr);
  testsupport::process_pending();
  EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
  // The box a Windows user sees names the file, the fault and where to read on.
  ASSERT_EQ(boxes.size(), 1u);
  const std::string headline = std::string("오류|") + cMSG_STARTUP_KEY_FILE_FAILED + "auth/firebase.json\n";
  EXPECT_EQ(boxes[0].rfind(headline, 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("firebase.json\": "), std::string::npos) << boxes[0];
  EXPECT_TRUE(boxes[0].ends_with(std::string("\n") + cMSG_STARTUP_KEY_FILE_HELP + "|error")) << boxes[0];
  EXPECT_NE(boxes[0].find("auth\\README.txt"), std::string::npos) << boxes[0];
}

// With the real probes the outcome follows this display and this user.
TEST_F(Init, RealProbesOnThisDisplay) {
  bool ok = app->init_with(system_gate_probes());
  std::optional<double> scale = get_scale_factor();
  std::vector<std::string> expected;
  if (geteuid() != 0)
    expected = {std::string("경고|") + cMSG_NEED_ADMIN};
  else if (get_win_res_type(platform::desktop()) == "n")
    expected = {std::string("경고|") + cMSG_UNSUPPORTED_RESOLUTION};
  else if (scale != 1.0)
    expected = {std::string("경고|") + cMSG_SCALE_NOT_100};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(ok, expected.empty());
  EXPECT_EQ(app->frame != nullptr, expected.empty());
}

}  // namespace
