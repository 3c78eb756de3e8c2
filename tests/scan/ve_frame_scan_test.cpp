// The scan's start, the save-ID button and the delivery on a real VeFrame,
// on a private display with a seeded Firestore emulator and no game window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ve_app.h"
#include "frame_harness.h"
#include "game/ve_window.h"
#include "log_capture.h"
#include "shared/const_data.h"
#include "shared/const_key.h"
#include "support/wx_test_main.h"
#include "ui/user_setting.h"
#include "ui/ve_frame.h"

using namespace serindo;
using namespace serindo::testsupport;
using namespace std::chrono_literals;

namespace {

// Both IDs have 18 digits. A 17-digit ID also passes the format check, while 16 and 20 digits are
// refused in the tests below.
constexpr const char* kGuild = "123456789012345678";
constexpr const char* kOtherGuild = "223456789012345678";
constexpr const char* kCode = "482915";

// The guild documents as the bot leaves them.
void seed_guilds() {
  seed_main_window_store(shared_emulator());
  Value docs = Value::object();
  docs[std::string("OdinGuild2/") + kGuild] = {{kFLD_APPROVAL_CODE, kCode}, {kFLD_GUILD_NAME, "발할라"}};
  docs[std::string("OdinGuild2/") + kOtherGuild] = {{kFLD_APPROVAL_CODE, "777777"}};
  // These three guilds hold an empty code, the number 482915 and no code field. The number has the
  // same digits as kCode, so a refusal there can come only from its type.
  docs["OdinGuild2/323456789012345678"] = {{kFLD_APPROVAL_CODE, ""}};
  docs["OdinGuild2/423456789012345678"] = {{kFLD_APPROVAL_CODE, 482915}};
  docs["OdinGuild2/523456789012345678"] = {{kFLD_GUILD_NAME, "코드없음"}};
  // The delivery test writes the 가름 document under kGuild, and later checks expect the BossTime
  // collection of kOtherGuild to be empty. The entry is therefore set to null for both guilds
  // before each test.
  for (const char* id : {kGuild, kOtherGuild}) docs[std::string("OdinGuild2/") + id + "/BossTime/가름"] = nullptr;
  shared_emulator().seed(docs.dump());
}

// The BossTime documents of a guild as the bot reads them.
Value boss_times(const std::string& server_id) {
  // popen hands this text to a shell, and the quotes keep a tools path with spaces in one piece.
  const std::string cmd =
      "node '" + std::string(SERINDO_FIRESTORE_TOOLS) + "/dump.js' OdinGuild2/" + server_id + "/BossTime";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The output is read to its end before pclose waits for node. A failed dump is reported here
  // through the exit status, apart from the parse that follows.
  EXPECT_EQ(pclose(p), 0);
  return Value::parse(out);
}

// The boss name is the one thing that varies. The start time is fixed because the delivery test
// compares the stored fmDateTime with the literal 2030-01-01 10:00:00.
BotamRecord record(const std::string& boss) {
  return {"2030-01-01 10:00:00", "2030-01-01 10:01:00", "minute", boss, 9, "던전", "c8", std::nullopt};
}

// Sends the click to the button's handlers without a mouse or an event loop. ProcessEvent returns
// after they have run, so a caller can look at the recorded messages right away.
void press(wxButton* button) {
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

// Builds a new frame for each test in a temporary working directory. The store is shared between
// tests, so SetUp seeds it again and undoes what an earlier test wrote.
class ScanStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key file and the guild documents are in place before the frame is constructed. owlist is
    // global and is cleared so that no window of an earlier test is left in it.
    make_service_account(m_cwd.path() / "auth" / "firebase.json");
    owlist.clear();
    seed_guilds();
    m_frame = new VeFrame(nullptr);
    m_ref = m_frame;
    pump_for(200ms);  // the queued search for game windows (there are none)
  }
  void TearDown() override {
    // Destroy only schedules the deletion of a top-level window. The loop has to be pumped until
    // the window is really gone, or it would reach into the next test.
    if (m_ref) m_frame->Destroy();
    pump_until([] { return wxTopLevelWindows.IsEmpty(); }, 5s);
  }

  // Presses start with these field texts; the messages it showed.
  std::vector<std::string> start(const std::string& sid, const std::string& code) {
    m_rec.messages.clear();
    // ChangeValue sets the text without sending a text event, so the handlers that run come from
    // the button press alone.
    m_frame->m_textCtrlDicoSid->ChangeValue(wxString::FromUTF8(sid));
    m_frame->m_textCtrlApprovalCode->ChangeValue(wxString::FromUTF8(code));
    press(m_frame->m_buttonStartBotamOcr);
    std::vector<std::string> texts;
    for (const auto& m : m_rec.messages) texts.push_back(m.text);
    return texts;
  }

  // Declared first and so destroyed last, after the recorder and the log capture.
  TempCwd m_cwd;
  Recorder m_rec;
  LogCapture m_log;
  VeFrame* m_frame = nullptr;
  // Becomes null when the window is deleted, which the raw m_frame does not. TearDown relies on
  // this to avoid destroying a frame twice.
  wxWeakRef<wxWindow> m_ref;
};

using Messages = std::vector<std::string>;

// Each row changes one field of the working pair, kGuild with 482915, so the message can be traced
// to that field. The whole message list is compared, and a second box would fail the row too.
TEST_F(ScanStart, TheServerIdAndTheApprovalCodeAreCheckedBeforeAnyScanStarts) {
  struct Case {
    const char* sid;
    const char* code;
    Messages shown;
  } cases[] = {
      {"1234567890123456", kCode, {cMSG_INVALID_DISCORD_SERVER_ID}},      // 16 digits
      {"12345678901234567890", kCode, {cMSG_INVALID_DISCORD_SERVER_ID}},  // 20 digits
      {"12345678901234567a", kCode, {cMSG_INVALID_DISCORD_SERVER_ID}},
      {"", kCode, {cMSG_INVALID_DISCORD_SERVER_ID}},
      {kGuild, "48291", {cMSG_INVALID_APPROVAL_CODE}},
      {kGuild, "48a915", {cMSG_INVALID_APPROVAL_CODE}},
      {kGuild, "", {cMSG_INVALID_APPROVAL_CODE}},
      {kGuild, "111111", {cMSG_NOT_MATCH_APPROVAL_CODE}},
      {"999999999999999999", kCode, {cMSG_REGISTER_GUILD_IN_DISCORD}},
      {"323456789012345678", kCode, {cMSG_GET_APPROVAL_CODE_IN_DISCORD}},  // empty code in the store
      {"523456789012345678", kCode, {cMSG_GET_APPROVAL_CODE_IN_DISCORD}},  // no code in the store
      {"423456789012345678", kCode, {cMSG_NOT_MATCH_APPROVAL_CODE}},       // stored as a number
  };
  for (const auto& c : cases) {
    EXPECT_EQ(start(c.sid, c.code), c.shown) << c.sid << " / " << c.code;
    // The rows share one frame, so a thread started by an earlier row would show up here as well.
    EXPECT_EQ(m_frame->m_botamCheckThread, nullptr) << c.sid << " / " << c.code;
    for (const auto& m : m_rec.messages) {
      EXPECT_EQ(m.title, cMESSAGE_BOX_TITLE);
      EXPECT_EQ(m.style, wxOK | wxICON_INFORMATION);
    }
  }
}

TEST_F(ScanStart, BlanksAroundTheIdAndTheCodeAreIgnoredAndTheScanStarts) {
  // The message proves the trimming: untrimmed text would be refused as an invalid ID, whereas
  // this one gets as far as the guild lookup and is not found there.
  EXPECT_EQ(start("  12345678901234567 ", kCode), Messages{cMSG_REGISTER_GUILD_IN_DISCORD});  // 17 digits, trimmed
  EXPECT_EQ(start(std::string(" ") + kGuild + "\t", std::string(" ") + kCode + " "), Messages{});
  ASSERT_NE(m_frame->m_botamCheckThread, nullptr);
  // Without a game window the scan ends at once and empties the status bar.
  m_frame->m_statusBar->SetStatusText("...");
  // The dots set beforehand make sure that the empty text is the work of the scan and not the
  // initial state.
  ASSERT_TRUE(pump_until([&] { return m_frame->m_statusBar->GetStatusText().empty(); }));
  for (const auto& line : m_log.lines()) EXPECT_EQ(line.find(kCode), std::string::npos) << line;
}

TEST_F(ScanStart, SaveIdStoresTheNumberOfARegisteredGuildOnly) {
  const auto file = m_cwd.path() / cUSER_SETTING_FILE_NAME;
  // Kept to show that a refused save leaves the settings file unchanged byte for byte.
  const std::string before = read_file(file);
  m_frame->m_textCtrlDicoSid->ChangeValue("999999999999999999");
  press(m_frame->m_buttonSaveDicoSid);
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text, cMSG_REGISTER_GUILD_IN_DISCORD);
  EXPECT_TRUE(m_log.contains(std::string("DEBUG:") + cLOG_GUILD_INFO_NONE));
  EXPECT_EQ(read_file(file), before);

  m_rec.messages.clear();
  m_frame->m_textCtrlDicoSid->ChangeValue(std::string(" ") + kGuild + " ");
  press(m_frame->m_buttonSaveDicoSid);
  EXPECT_TRUE(m_rec.messages.empty());
  const Value saved = Value::parse(read_file(file));
  // The ID must be stored as a JSON integer. A string would fail here, and a floating-point number
  // could not hold all 18 digits exactly.
  ASSERT_TRUE(saved[kUS_DISCORD_SERVER_ID].is_number_unsigned() || saved[kUS_DISCORD_SERVER_ID].is_number_integer());
  EXPECT_EQ(saved[kUS_DISCORD_SERVER_ID].get<std::uint64_t>(), 123456789012345678u);
  // Trimming applies to the saved value; the text in the field keeps its blanks.
  EXPECT_EQ(m_frame->m_textCtrlDicoSid->GetValue(), std::string(" ") + kGuild + " ");
  // The guild's fields are logged, its approval code is not.
  bool logged = false;
  for (const auto& line : m_log.at("INFO")) {
    logged |= line.find("발할라") != std::string::npos;
    EXPECT_EQ(line.find(kCode), std::string::npos) << line;
    EXPECT_EQ(line.find(kFLD_APPROVAL_CODE), std::string::npos) << line;
  }
  // Without this, an empty log would pass the checks for the missing code.
  EXPECT_TRUE(logged);

  m_rec.messages.clear();
  // This has 18 characters, a valid length, so the refusal is due to the letter.
  m_frame->m_textCtrlDicoSid->ChangeValue("12345678901234567x");
  press(m_frame->m_buttonSaveDicoSid);
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text, cMSG_INVALID_DISCORD_SERVER_ID);
}

// Calls the delivery directly, without a scan, and changes the fields between calls. The outcome
// follows the text present at each call.
TEST_F(ScanStart, TheDeliveryReadsTheFieldsWhenItRuns) {
  m_frame->m_checkBoxSendDiscord->SetValue(true);
  m_frame->m_textCtrlDicoSid->ChangeValue(kGuild);
  m_frame->m_textCtrlApprovalCode->ChangeValue(kCode);
  m_frame->set_guild_interval_boss_time({record("가름")});
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text, cMSG_SENT_TO_DISCORD_BOT);
  EXPECT_EQ(boss_times(kGuild)["가름"]["fmDateTime"], "2030-01-01 10:00:00");

  // The ID changed during the scan to another guild; the code is still the first guild's.
  m_rec.messages.clear();
  m_frame->m_textCtrlDicoSid->ChangeValue(kOtherGuild);
  m_frame->set_guild_interval_boss_time({record("가름")});
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text, cMSG_NOT_MATCH_APPROVAL_CODE);
  EXPECT_EQ(boss_times(kOtherGuild), Value::object());

  m_rec.messages.clear();
  m_frame->m_textCtrlDicoSid->ChangeValue("1234");
  m_frame->set_guild_interval_boss_time({record("가름")});
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text, cMSG_INVALID_DISCORD_SERVER_ID);
}

// The ID and the code match here, so the delivery gets past the checks and fails at the write. The
// valid 가름 record stands first in the list and still must not be stored.
TEST_F(ScanStart, AFailedWriteShowsOurErrorBoxAndWritesNothing) {
  m_frame->m_checkBoxSendDiscord->SetValue(true);
  m_frame->m_textCtrlDicoSid->ChangeValue(kOtherGuild);
  m_frame->m_textCtrlApprovalCode->ChangeValue("777777");
  // A name the store cannot take as a document id fails the whole batch.
  m_frame->set_guild_interval_boss_time({record("가름"), record("a/b")});
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text, cMSG_SEND_TO_DISCORD_BOT_FAILED);
  EXPECT_EQ(m_rec.messages[0].title, cERROR_TITLE);
  EXPECT_EQ(m_rec.messages[0].style, wxOK | wxICON_ERROR);
  EXPECT_EQ(boss_times(kOtherGuild), Value::object());
}

}  // namespace

SERINDO_WX_TEST_MAIN(serindo::VeApp)
