// The scan's start, the save-ID button and the delivery on a real VeFrame,
// on a private display with a seeded Firestore emulator and no game window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/ve_app.h"
#include "firestore_emulator.h"
#include "frame_harness.h"
#include "game/ve_window.h"
#include "shared/const_data.h"
#include "shared/const_key.h"
#include "store/retry.h"
#include "support/log_capture.h"
#include "support/wx_test_main.h"
#include "ui/user_setting.h"
#include "ui/ve_frame.h"
#include "ve_frame_peer.h"

using namespace serindo;
using namespace serindo::testsupport;
using namespace std::chrono_literals;

namespace {

constexpr const char* kGuild = "123456789012345678";
constexpr const char* kOtherGuild = "223456789012345678";
constexpr const char* kCode = "482915";

// The guild documents as the bot leaves them.
void seed_guilds() {
  seed_main_window_store(shared_emulator());
  Value docs = Value::object();
  docs[std::string("OdinGuild2/") + kGuild] = {{kFLD_APPROVAL_CODE, kCode}, {kFLD_GUILD_NAME, "발할라"}};
  docs[std::string("OdinGuild2/") + kOtherGuild] = {{kFLD_APPROVAL_CODE, "777777"}};
  docs["OdinGuild2/323456789012345678"] = {{kFLD_APPROVAL_CODE, ""}};
  docs["OdinGuild2/423456789012345678"] = {{kFLD_APPROVAL_CODE, 482915}};
  docs["OdinGuild2/523456789012345678"] = {{kFLD_GUILD_NAME, "코드없음"}};
  for (const char* id : {kGuild, kOtherGuild}) docs[std::string("OdinGuild2/") + id + "/BossTime/가름"] = nullptr;
  shared_emulator().seed(docs.dump());
}

// The BossTime documents of a guild as the bot reads them.
Value boss_times(const std::string& server_id) {
  const std::string cmd =
      "node '" + std::string(SERINDO_FIRESTORE_TOOLS) + "/dump.js' OdinGuild2/" + server_id + "/BossTime";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  return Value::parse(out);
}

BotamRecord record(const std::string& boss) {
  return {"2030-01-01 10:00:00", "2030-01-01 10:01:00", "minute", boss, KeptValue("9"), "던전",
          KeptValue("\"c8\""),   std::nullopt};
}

void press(wxButton* button) {
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

// Gives up on a store that stays away after a second and a half, not the
// program's 15 s.
store::RetryPolicy short_retries() {
  store::RetryPolicy policy;
  policy.first_pause = 100ms;
  policy.bound = 1500ms;
  policy.min_attempt = 200ms;
  return policy;
}

class ScanStart : public ::testing::Test {
 protected:
  void SetUp() override {
    store::set_default_retry_policy(short_retries());
    make_service_account(m_cwd.path() / "auth" / "firebase.json");
    owlist.clear();
    seed_guilds();
    m_frame = new VeFrame(nullptr);
    m_ref = m_frame;
    pump_for(200ms);  // the queued search for game windows (there are none)
  }
  void TearDown() override {
    if (m_ref) m_frame->Destroy();
    pump_until([] { return wxTopLevelWindows.IsEmpty(); }, 5s);
  }

  void fill(const std::string& sid, const std::string& code) {
    m_frame->m_textCtrlDicoSid->ChangeValue(wxString::FromUTF8(sid));
    m_frame->m_textCtrlApprovalCode->ChangeValue(wxString::FromUTF8(code));
  }
  // The texts of the messages shown so far.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& m : m_rec.messages) out.push_back(m.text);
    return out;
  }
  // Presses start with these field texts; the messages it showed.
  std::vector<std::string> start(const std::string& sid, const std::string& code) {
    m_rec.messages.clear();
    fill(sid, code);
    press_and_wait(m_frame->m_buttonStartBotamOcr);
    return texts();
  }

  // Lets the store calls run and their outcomes arrive.
  void settle() {
    ASSERT_TRUE(pump_until([&] { return VeFrameTestPeer(*m_frame).store_idle(); }));
  }
  void press_and_wait(wxButton* button) {
    press(button);
    settle();
  }
  // The delivery as the worker's queued call runs it, and its outcome.
  void deliver(std::vector<BotamRecord> botam_list,
               std::chrono::system_clock::time_point scanned_at = std::chrono::system_clock::now()) {
    VeFrameTestPeer(*m_frame).deliver(std::move(botam_list), scanned_at);
    settle();
  }

  TempCwd m_cwd;
  Recorder m_rec;
  LogCapture m_log;
  VeFrame* m_frame = nullptr;
  wxWeakRef<wxWindow> m_ref;
};

using Messages = std::vector<std::string>;

// What a start whose guild check passed shows here, where no game window is
// open.
const std::string kNoWindow = std::string(cMSG_BOTAM_SCAN_FAILED) + "\n" + cMSG_NO_ODIN_WINDOW_CHOSEN;

// The rules themselves are tested as plain functions (guild_access_test.cpp,
// tests/store/answers_test.cpp); here the window applies them, in order,
// before any scan starts.
TEST_F(ScanStart, TheServerIdAndTheApprovalCodeAreCheckedBeforeAnyScanStarts) {
  struct Case {
    const char* sid;
    const char* code;
    Messages shown;
  } cases[] = {
      {"1234567890123456", kCode, {cMSG_INVALID_DISCORD_SERVER_ID}},  // 16 digits
      {"", kCode, {cMSG_INVALID_DISCORD_SERVER_ID}},
      {kGuild, "48291", {cMSG_INVALID_APPROVAL_CODE}},
      {kGuild, "111111", {cMSG_NOT_MATCH_APPROVAL_CODE}},
      {"999999999999999999", kCode, {cMSG_REGISTER_GUILD_IN_DISCORD}},
      {"523456789012345678", kCode, {cMSG_GET_APPROVAL_CODE_IN_DISCORD}},  // no code in the store
  };
  for (const auto& c : cases) {
    EXPECT_EQ(start(c.sid, c.code), c.shown) << c.sid << " / " << c.code;
    EXPECT_EQ(VeFrameTestPeer(*m_frame).worker(), nullptr) << c.sid << " / " << c.code;
    for (const auto& m : m_rec.messages) {
      EXPECT_EQ(m.title, cMESSAGE_BOX_TITLE);
      EXPECT_EQ(m.style, wxOK | wxICON_INFORMATION);
    }
  }
}

TEST_F(ScanStart, BlanksAroundTheIdAndTheCodeAreIgnoredAndTheScanStarts) {
  EXPECT_EQ(start("  12345678901234567 ", kCode), Messages{cMSG_REGISTER_GUILD_IN_DISCORD});  // 17 digits, trimmed
  // The check passes; with no game window chosen the start says so instead
  // of starting a scan that could only end at once.
  EXPECT_EQ(start(std::string(" ") + kGuild + "\t", std::string(" ") + kCode + " "), Messages{kNoWindow});
  EXPECT_EQ(m_rec.messages[0].title, cERROR_TITLE);
  EXPECT_EQ(VeFrameTestPeer(*m_frame).worker(), nullptr);
  for (const auto& line : m_log.lines()) EXPECT_EQ(line.find(kCode), std::string::npos) << line;
}

TEST_F(ScanStart, SaveIdStoresTheNumberOfARegisteredGuildOnly) {
  const auto file = m_cwd.path() / cUSER_SETTING_FILE_NAME;
  const std::string before = read_file(file);
  m_frame->m_textCtrlDicoSid->ChangeValue("999999999999999999");
  press_and_wait(m_frame->m_buttonSaveDicoSid);
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text, cMSG_REGISTER_GUILD_IN_DISCORD);
  EXPECT_TRUE(m_log.contains(std::string("DEBUG:") + cLOG_GUILD_INFO_NONE));
  EXPECT_EQ(read_file(file), before);

  m_rec.messages.clear();
  m_frame->m_textCtrlDicoSid->ChangeValue(std::string(" ") + kGuild + " ");
  press_and_wait(m_frame->m_buttonSaveDicoSid);
  EXPECT_TRUE(m_rec.messages.empty());
  const Value saved = Value::parse(read_file(file));
  ASSERT_TRUE(saved[kUS_DISCORD_SERVER_ID].is_number_unsigned() || saved[kUS_DISCORD_SERVER_ID].is_number_integer());
  EXPECT_EQ(saved[kUS_DISCORD_SERVER_ID].get<std::uint64_t>(), 123456789012345678u);
  EXPECT_EQ(m_frame->m_textCtrlDicoSid->GetValue(), std::string(" ") + kGuild + " ");
  // The guild's fields are logged, its approval code is not.
  bool logged = false;
  for (const auto& line : m_log.at("INFO")) {
    logged |= line.find("발할라") != std::string::npos;
    EXPECT_EQ(line.find(kCode), std::string::npos) << line;
    EXPECT_EQ(line.find(kFLD_APPROVAL_CODE), std::string::npos) << line;
  }
  EXPECT_TRUE(logged);

  m_rec.messages.clear();
  m_frame->m_textCtrlDicoSid->ChangeValue("12345678901234567x");
  press_and_wait(m_frame->m_buttonSaveDicoSid);
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text, cMSG_INVALID_DISCORD_SERVER_ID);
}

TEST_F(ScanStart, TheDeliveryReadsTheFieldsWhenItRuns) {
  m_frame->m_checkBoxSendDiscord->SetValue(true);
  m_frame->m_textCtrlDicoSid->ChangeValue(kGuild);
  m_frame->m_textCtrlApprovalCode->ChangeValue(kCode);
  deliver({record("가름")});
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text, cMSG_SENT_TO_DISCORD_BOT);
  EXPECT_EQ(boss_times(kGuild)["가름"]["fmDateTime"], "2030-01-01 10:00:00");

  // The ID changed during the scan to another guild; the code is still the first guild's.
  m_rec.messages.clear();
  m_frame->m_textCtrlDicoSid->ChangeValue(kOtherGuild);
  deliver({record("가름")});
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text, cMSG_NOT_MATCH_APPROVAL_CODE);
  EXPECT_EQ(boss_times(kOtherGuild), Value::object());

  m_rec.messages.clear();
  m_frame->m_textCtrlDicoSid->ChangeValue("1234");
  deliver({record("가름")});
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text, cMSG_INVALID_DISCORD_SERVER_ID);
}

TEST_F(ScanStart, AFailedWriteShowsOurErrorBoxAndWritesNothing) {
  m_frame->m_checkBoxSendDiscord->SetValue(true);
  m_frame->m_textCtrlDicoSid->ChangeValue(kOtherGuild);
  m_frame->m_textCtrlApprovalCode->ChangeValue("777777");
  // A name the store cannot take as a document id fails the whole batch.
  deliver({record("가름"), record("a/b")});
  ASSERT_EQ(m_rec.messages.size(), 1u);
  // The cause on the second line, as the error line has it; sending the same
  // records again would fail the same way, so none are kept.
  const auto errors = m_log.at("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  ASSERT_EQ(errors[0].rfind(cLOG_BATCH_UPDATE_FAILED, 0), 0u) << errors[0];
  const std::string cause = errors[0].substr(std::string(cLOG_BATCH_UPDATE_FAILED).size());
  EXPECT_NE(cause.find("\"a/b\""), std::string::npos) << cause;
  EXPECT_EQ(m_rec.messages[0].text, std::string(cMSG_SEND_TO_DISCORD_BOT_FAILED) + "\n" + cause);
  EXPECT_EQ(m_rec.messages[0].title, cERROR_TITLE);
  EXPECT_EQ(m_rec.messages[0].style, wxOK | wxICON_ERROR);
  EXPECT_FALSE(m_frame->m_buttonResendBotam->IsShown());
  EXPECT_EQ(boss_times(kOtherGuild), Value::object());
}

// ---- The store off the GUI thread ----

// The store does not answer while this lives (its process is stopped).
class StoreSilent {
 public:
  StoreSilent() { shared_emulator().pause(); }
  ~StoreSilent() { resume(); }
  void resume() {
    if (m_paused) shared_emulator().resume();
    m_paused = false;
  }

 private:
  bool m_paused = true;
};

TEST_F(ScanStart, TheGuildCheckWaitsOffTheGuiThreadWhileTheWindowGoesOn) {
  m_frame->Show();
  VeFrameTestPeer peer(*m_frame);
  StoreSilent silent;
  fill(kGuild, kCode);
  press(m_frame->m_buttonStartBotamOcr);  // returns although the store cannot answer
  EXPECT_TRUE(m_rec.messages.empty());
  EXPECT_EQ(peer.worker(), nullptr);

  // The window handles queued calls and repaints while the check waits.
  // Shared with the handlers, which outlive this body (the window is
  // destroyed, and still repaints, in TearDown).
  auto queued_ran = std::make_shared<bool>(false);
  auto paints = std::make_shared<int>(0);
  m_frame->CallAfter([queued_ran] { *queued_ran = true; });
  m_frame->m_panelBotam->Bind(wxEVT_PAINT, [paints](wxPaintEvent& e) {
    ++*paints;
    e.Skip();
  });
  m_frame->m_panelBotam->Refresh();
  ASSERT_TRUE(pump_until([&] { return *queued_ran && *paints > 0; }));
  EXPECT_FALSE(peer.store_idle());  // still waiting for the store
  EXPECT_EQ(peer.worker(), nullptr);

  // The answer arrives through the queued calls and goes on to the start.
  silent.resume();
  settle();
  EXPECT_EQ(texts(), Messages{kNoWindow});
}

TEST_F(ScanStart, PressesWhileAnEarlierCheckWaitsAreAnsweredInTheirOrder) {
  VeFrameTestPeer peer(*m_frame);
  {
    StoreSilent silent;
    fill(kGuild, "111111");
    press(m_frame->m_buttonStartBotamOcr);
    fill("999999999999999999", kCode);
    press(m_frame->m_buttonStartBotamOcr);
    fill(kGuild, "12a456");
    press(m_frame->m_buttonStartBotamOcr);
    fill(kGuild, kCode);
    press(m_frame->m_buttonStartBotamOcr);
    pump_for(100ms);
    EXPECT_TRUE(m_rec.messages.empty());
  }
  settle();
  // Only the last press passed.
  EXPECT_EQ(texts(), (Messages{cMSG_NOT_MATCH_APPROVAL_CODE, cMSG_REGISTER_GUILD_IN_DISCORD, cMSG_INVALID_APPROVAL_CODE,
                               kNoWindow}));
  EXPECT_EQ(peer.worker(), nullptr);
}

TEST_F(ScanStart, AStartDuringADeliveryIsAnsweredAtOnceAndClosingWaitsHiddenForTheDelivery) {
  m_frame->m_checkBoxSendDiscord->SetValue(true);
  fill(kGuild, kCode);
  m_frame->Show();
  VeFrameTestPeer peer(*m_frame);
  StoreSilent silent;
  peer.deliver({record("가름")});
  // The delivery cannot reach the store: a start is told so at once, and
  // asks the store nothing.
  press(m_frame->m_buttonStartBotamOcr);
  EXPECT_EQ(texts(), Messages{cMSG_DELIVERY_UNDER_WAY});
  EXPECT_EQ(m_rec.messages[0].title, cMESSAGE_BOX_TITLE);
  m_rec.messages.clear();

  // Closed: off the screen at once, the main loop runs on (a queued call
  // runs) while the delivery waits for the store.
  const auto closed = std::chrono::steady_clock::now();
  m_frame->Close();
  EXPECT_LT(std::chrono::steady_clock::now() - closed, 1s);
  EXPECT_FALSE(m_frame->IsShown());
  auto queued_ran = std::make_shared<bool>(false);
  m_frame->CallAfter([queued_ran] { *queued_ran = true; });
  ASSERT_TRUE(pump_until([&] { return *queued_ran; }));
  EXPECT_TRUE(m_ref);
  EXPECT_TRUE(m_rec.messages.empty());

  // The store answers again: the delivery is told, then the window goes.
  silent.resume();
  ASSERT_TRUE(pump_until([&] { return !m_ref; }));
  EXPECT_EQ(texts(), Messages{cMSG_SENT_TO_DISCORD_BOT});
  EXPECT_EQ(boss_times(kGuild)["가름"]["fmDateTime"], "2030-01-01 10:00:00");
  EXPECT_EQ(m_rec.immediate_exits, 0);
}

// A scan that ended has queued its last calls; none has run yet when the
// window is closed. Each is told exactly once, with the window already off
// the screen, before the window goes.
TEST_F(ScanStart, ClosingRunsTheLastCallsOfTheStoppedScanWithTheWindowAlreadyHidden) {
  struct Ending {
    const char* name;
    std::function<void(ScanController&)> queue;
    std::string told;
    bool written;
  };
  const std::vector<Ending> endings = {
      {"delivery",
       [](ScanController& scan) {
         scan.queue_set_guild_interval_boss_time({record("가름")});
         scan.queue_update_status_bar();
       },
       cMSG_SENT_TO_DISCORD_BOT, true},
      {"failure", [](ScanController& scan) { scan.queue_scan_failed("시계 아이콘"); },
       std::string(cMSG_BOTAM_SCAN_FAILED) + "\n시계 아이콘", false},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    if (!m_ref) {
      m_frame = new VeFrame(nullptr);
      m_ref = m_frame;
      pump_for(200ms);
    }
    shared_emulator().seed(Value{{std::string("OdinGuild2/") + kGuild + "/BossTime/가름", nullptr}}.dump());
    m_rec.messages.clear();
    m_frame->m_checkBoxSendDiscord->SetValue(true);
    fill(kGuild, kCode);
    m_frame->Show();
    pump_for(200ms);  // on the screen: GTK finishes a show it deferred even after a hide
    VeFrameTestPeer peer(*m_frame);
    ending.queue(peer.scan());
    std::vector<bool> shown_when_told;
    m_rec.on_message = [&] { shown_when_told.push_back(m_frame->IsShown()); };

    m_frame->Close();
    EXPECT_FALSE(m_frame->IsShown());
    ASSERT_TRUE(pump_until([&] { return !m_ref; }));  // destroyed without a further event
    EXPECT_EQ(texts(), Messages{ending.told});
    EXPECT_EQ(shown_when_told, std::vector<bool>{false});
    m_rec.on_message = nullptr;
    EXPECT_EQ(texts(), Messages{ending.told});  // the queued wake-ups told nothing twice
    const Value written = boss_times(kGuild);
    EXPECT_EQ(written.is_object() && written.contains("가름"), ending.written);
  }
}

TEST_F(ScanStart, AStoreThatCannotBeReachedIsNotTakenForAMissingGuild) {
  // A window whose store goes away after it was built.
  m_frame->Destroy();
  pump_until([] { return wxTopLevelWindows.IsEmpty(); });
  {
    Emulator own;
    seed_main_window_store(own);
    own.seed(Value{{std::string("OdinGuild2/") + kGuild, {{kFLD_APPROVAL_CODE, kCode}}}}.dump());
    m_frame = new VeFrame(nullptr);
    m_ref = m_frame;
  }
  setenv("FIRESTORE_EMULATOR_HOST", shared_emulator().host().c_str(), 1);  // for the tests after this one
  const auto file = m_cwd.path() / cUSER_SETTING_FILE_NAME;
  const std::string before = read_file(file);
  m_frame->m_checkBoxSendDiscord->SetValue(true);

  // Each box names the cause on its second line: the store's status, as the
  // error line of the failed read has it.
  auto told = [&](const char* first) {
    ASSERT_EQ(m_rec.messages.size(), 1u);
    const std::string& text = m_rec.messages[0].text;
    const std::string head = std::string(first) + "\nUNAVAILABLE: ";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_EQ(m_rec.messages[0].title, cERROR_TITLE);
    EXPECT_EQ(m_rec.messages[0].style, wxOK | wxICON_ERROR);
    const std::string cause =
        text.substr(std::string(first).size() + 1, text.find('\n', head.size()) - std::string(first).size() - 1);
    const auto errors = m_log.at("ERROR");
    EXPECT_TRUE(std::find(errors.begin(), errors.end(), cause) != errors.end()) << cause;
  };
  m_log.clear();
  start(kGuild, kCode);
  told(cMSG_GUILD_SERVER_UNREACHABLE);
  EXPECT_EQ(VeFrameTestPeer(*m_frame).worker(), nullptr);
  m_rec.messages.clear();
  press_and_wait(m_frame->m_buttonSaveDicoSid);
  told(cMSG_GUILD_SERVER_UNREACHABLE);
  EXPECT_EQ(read_file(file), before);
  m_rec.messages.clear();
  deliver({record("가름")});
  told(cMSG_GUILD_SERVER_UNREACHABLE);
  // The records were kept, and the box says so.
  const std::string kept = std::string("\n") + cMSG_BOTAM_KEPT_FOR_RESEND;
  EXPECT_EQ(m_rec.messages[0].text.substr(m_rec.messages[0].text.size() - kept.size()), kept);
  EXPECT_TRUE(m_frame->m_buttonResendBotam->IsShown());
}

// ---- Records the store could not take, kept and sent again ----

class KeptRecords : public ScanStart {
 protected:
  void SetUp() override {
    ScanStart::SetUp();
    // The window's store behind a relay that can take it away.
    m_frame->Destroy();
    pump_until([] { return wxTopLevelWindows.IsEmpty(); });
    m_relay = std::make_unique<serindo::testsupport::StoreRelay>(shared_emulator().host());
    setenv("FIRESTORE_EMULATOR_HOST", m_relay->host().c_str(), 1);
    m_frame = new VeFrame(nullptr);
    m_ref = m_frame;
    setenv("FIRESTORE_EMULATOR_HOST", shared_emulator().host().c_str(), 1);
    pump_for(200ms);
    m_frame->m_checkBoxSendDiscord->SetValue(true);
    fill(kGuild, kCode);
    shared_emulator().seed(Value{
        {std::string("OdinGuild2/") + kGuild + "/BossTime/가름", nullptr},
        {std::string("OdinGuild2/") + kGuild + "/BossTime/브로크",
         nullptr}}.dump());
  }
  void TearDown() override {
    ScanStart::TearDown();
    m_relay.reset();
  }
  bool resend_offered() const {
    return m_frame->m_buttonResendBotam->IsShown() && m_frame->m_buttonResendBotam->IsEnabled();
  }
  // The message shown last, and forgets the messages.
  std::string told() {
    std::string text = m_rec.messages.empty() ? std::string() : m_rec.messages.back().text;
    m_rec.messages.clear();
    return text;
  }
  static bool kept_note(const std::string& text) {
    const std::string note = std::string("\n") + cMSG_BOTAM_KEPT_FOR_RESEND;
    return text.size() > note.size() && text.compare(text.size() - note.size(), note.size(), note) == 0;
  }

  std::unique_ptr<serindo::testsupport::StoreRelay> m_relay;
};

TEST_F(KeptRecords, AreSentAgainOnRequestOnceTheStoreIsBackAndEveryDocumentArrives) {
  EXPECT_FALSE(m_frame->m_buttonResendBotam->IsShown());
  std::vector<BotamRecord> scan = {record("가름"), record("브로크")};
  scan[1].fm_datetime = "2030-01-01 11:00:00";
  scan[1].blessed = true;

  // The store goes away for longer than the bound while the scan is delivered.
  m_relay->command("down");
  deliver(scan);
  const std::string failed = told();
  EXPECT_EQ(failed.rfind(std::string(cMSG_GUILD_SERVER_UNREACHABLE) + "\nUNAVAILABLE: ", 0), 0u) << failed;
  EXPECT_TRUE(kept_note(failed)) << failed;
  EXPECT_TRUE(resend_offered());
  EXPECT_EQ(boss_times(kGuild), Value::object());

  // Pressed while the store is still gone: the same box, still kept.
  press_and_wait(m_frame->m_buttonResendBotam);
  EXPECT_TRUE(kept_note(told()));
  EXPECT_TRUE(resend_offered());

  // A wrong code at the resend: its message, the records stay kept.
  m_relay->command("up");
  fill(kGuild, "111111");
  press_and_wait(m_frame->m_buttonResendBotam);
  EXPECT_EQ(told(), cMSG_NOT_MATCH_APPROVAL_CODE);
  EXPECT_TRUE(resend_offered());

  // The store is back: the same records arrive, field by field, and nothing is kept any more.
  fill(kGuild, kCode);
  press(m_frame->m_buttonResendBotam);
  EXPECT_FALSE(m_frame->m_buttonResendBotam->IsEnabled());  // on its way: not sent twice
  press(m_frame->m_buttonResendBotam);
  settle();
  EXPECT_EQ(texts(), Messages{cMSG_SENT_TO_DISCORD_BOT});
  m_rec.messages.clear();
  EXPECT_FALSE(m_frame->m_buttonResendBotam->IsShown());
  const Value stored = boss_times(kGuild);
  ASSERT_EQ(stored.size(), 2u) << stored.dump();
  EXPECT_EQ(stored["가름"]["fmDateTime"], "2030-01-01 10:00:00");
  EXPECT_EQ(stored["브로크"]["fmDateTime"], "2030-01-01 11:00:00");
  EXPECT_EQ(stored["브로크"]["blessed"], true);
  EXPECT_EQ(stored["가름"]["chapName"], "던전");
  EXPECT_TRUE(m_log.contains(std::string("INFO:") + cLOG_RESENDING_UNSENT_BOTAM + "2"));
}

TEST_F(KeptRecords, AResendLeavesABossWithANewerReadingAndSaysHowManyItLeft) {
  const auto scanned_at = std::chrono::system_clock::now();
  std::this_thread::sleep_for(20ms);
  m_relay->command("down");
  deliver({record("가름"), record("브로크")}, scanned_at);
  EXPECT_TRUE(kept_note(told()));

  // Meanwhile another member's scan writes a newer reading of 브로크.
  const Value theirs = {{"bossName", "브로크"}, {"fmDateTime", "2030-01-01 12:00:00"}};
  shared_emulator().seed(Value{{std::string("OdinGuild2/") + kGuild + "/BossTime/브로크", theirs}}.dump());
  m_relay->command("up");
  press_and_wait(m_frame->m_buttonResendBotam);
  EXPECT_EQ(texts(), Messages{std::string(cMSG_SENT_TO_DISCORD_BOT) + "\n" + cMSG_RESEND_LEFT_NEWER_PREFIX + "1" +
                              cMSG_RESEND_LEFT_NEWER_SUFFIX});
  m_rec.messages.clear();
  EXPECT_FALSE(m_frame->m_buttonResendBotam->IsShown());  // nothing is kept: the rest stays as it is
  const Value stored = boss_times(kGuild);
  EXPECT_EQ(stored["가름"]["fmDateTime"], "2030-01-01 10:00:00");
  EXPECT_EQ(stored["브로크"], theirs);
}

TEST_F(KeptRecords, ACommitCutOffIsKeptWithTheStoresCauseAndANewScanReplacesThem) {
  // The guild is read, then the store goes away at the commit for longer than the bound.
  m_relay->command("cut-at-request 2 30");
  deliver({record("가름")});
  const std::string failed = told();
  EXPECT_EQ(failed.rfind(std::string(cMSG_SEND_TO_DISCORD_BOT_FAILED) + "\nUNAVAILABLE: ", 0), 0u) << failed;
  EXPECT_TRUE(kept_note(failed)) << failed;
  bool error_line = false;
  for (const auto& line : m_log.at("ERROR"))
    error_line |= line.rfind(std::string(cLOG_BATCH_UPDATE_FAILED) + "UNAVAILABLE: ", 0) == 0;
  EXPECT_TRUE(error_line);
  EXPECT_TRUE(resend_offered());

  // A new scan's records replace the kept ones, delivered or not.
  m_relay->command("up");
  deliver({record("브로크")});
  EXPECT_EQ(told(), cMSG_SENT_TO_DISCORD_BOT);
  EXPECT_FALSE(m_frame->m_buttonResendBotam->IsShown());
  const Value stored = boss_times(kGuild);
  EXPECT_TRUE(stored.contains("브로크"));
  EXPECT_FALSE(stored.contains("가름"));

  // Kept records when the window closes are given up, and the log says so.
  m_relay->command("down");
  deliver({record("가름")});
  EXPECT_TRUE(kept_note(told()));
  EXPECT_TRUE(m_frame->Close());
  ASSERT_TRUE(pump_until([&] { return !m_ref; }));
  EXPECT_TRUE(m_log.contains(std::string("ERROR:") + cLOG_UNSENT_BOTAM_DISCARDED + "1"));
}

}  // namespace

SERINDO_WX_TEST_MAIN(serindo::VeApp)
