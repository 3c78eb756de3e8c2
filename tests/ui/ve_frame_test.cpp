// The main window controller on a private display, with a seeded Firestore
// emulator and real game windows of the testwin program: construction and
// its order, the version check, the game-window box, the display-change
// re-check, the scan snapshot, closing during a scan, the failed-scan box and
// the settings handlers. Longer than most files: these cases share one
// fixture and one display set-up, and split they would each repeat it.
#include "ui/ve_frame.h"

#include <gtest/gtest.h>
#include <wx/display.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "app/ve_app.h"
#include "frame_harness.h"
#include "game/ve_window.h"
#include "recognition/chap_boss.h"
#include "shared/const_key.h"
#include "store/chapter_catalogue.h"
#include "support/log_capture.h"
#include "support/wx_test_main.h"
#include "testwin_client.h"
#include "ui/user_setting.h"
#include "ve_frame_peer.h"

using namespace serindo;
using namespace serindo::testsupport;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The store as most tests want it: the catalogue and the released 1.94.
void seed_store(const Value& version = 1.94, bool with_catalogue = true) {
  // The version is passed on as a Value, so a caller chooses its type too: 1.95 is seeded as a
  // float, 2 as an integer, and nullptr stands for a store without a version document.
  seed_main_window_store(shared_emulator(), version, with_catalogue);
}

// Converts through UTF-8 explicitly, so the text compared does not depend on the locale the tests
// run under.
std::string text_of(const wxTextCtrl* c) { return std::string(c->GetValue().utf8_str()); }

// Acts as the user's click. SetValue and SetSelection change a control without raising an event,
// so a test sets the new state first and then calls this. ProcessEvent runs the handlers before it
// returns, so what they did can be checked on the next line, except for work they queue.
void click(wxWindow* control, wxEventType type) {
  wxCommandEvent event(type, control->GetId());
  event.SetEventObject(control);
  // A real event carries the new state in its integer: 1 or 0 for a check box, the chosen index
  // for a choice. A button matches neither cast and keeps the event's initial value.
  if (auto* box = dynamic_cast<wxCheckBox*>(control)) event.SetInt(box->GetValue() ? 1 : 0);
  if (auto* choice = dynamic_cast<wxChoice*>(control)) event.SetInt(choice->GetSelection());
  control->GetEventHandler()->ProcessEvent(event);
}

// Gives each test a temporary working directory, recorded message boxes and a captured log. A test
// seeds the store first, then calls build(), because the constructor already reads the catalogue.
// A test that has seen its window go sets m_frame to nullptr before it ends.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The constructor opens the store with this key file and throws if it cannot, so the file has
    // to exist before build().
    make_service_account(m_cwd.path() / "auth" / "firebase.json");
    owlist.clear();
  }
  void TearDown() override {
    // Destroy() on a top-level window only schedules its deletion, so a window already on its way
    // out is not destroyed again. The pointer is followed here, which is why it must be null or
    // still point to an existing window.
    if (m_frame && !wxTheApp->IsScheduledForDestruction(m_frame) && !m_frame->IsBeingDeleted()) m_frame->Destroy();
    // Lets the scheduled deletions happen now, so the window does not live on into the next test.
    // The registry is cleared only after that.
    pump_until([] { return wxTopLevelWindows.IsEmpty(); });
    owlist.clear();
  }

  // Builds the window and lets the queued search run.
  VeFrame* build() {
    // No events are pumped here. The search queued by the constructor runs when the test next
    // calls pump_until or pump_for, so a test can still look at the state before it.
    m_frame = new VeFrame(nullptr);
    m_frame_ref = m_frame;
    return m_frame;
  }
  bool gone() const { return !m_frame_ref; }

  // Reads the file afresh at each call, so a changed value shows that the handler has written it
  // to disk and not just stored it in memory.
  Value setting_file() const { return Value::parse(read_file(m_cwd.path() / cUSER_SETTING_FILE_NAME)); }

  TempCwd m_cwd;
  Recorder m_rec;
  LogCapture m_log;
  VeFrame* m_frame = nullptr;
  // Becomes null by itself when the window is deleted, which the plain pointer above does not;
  // gone() relies on this.
  wxWeakRef<wxWindow> m_frame_ref;
};

using FrameAt1920x1080 = FrameTest;
using FrameAt2560x1600 = FrameTest;

}  // namespace

// ---- Construction ----

TEST_F(FrameAt1920x1080, ConstructionFillsTheFieldsLoadsTheSettingsInstallsTheCatalogueAndSearches) {
  seed_store();
  // The game window exists before the frame is built, so the empty chooser checked further down
  // means that the search has not run yet, not that there was nothing to find.
  serindo::testsupport::TestWin game({"--title", "odin", "--geom", "400x300+30+30"});
  VeFrame* f = build();

  // Before the main loop runs: fields, settings, catalogue; the search waits.
  EXPECT_EQ(text_of(f->m_textCtrlWinWidth), "1600");
  EXPECT_EQ(text_of(f->m_textCtrlWinHeight), "1005");
  // The working directory starts without a settings file, so the constructor must have written the
  // defaults there: boxes 1, 7 and 8 ticked, chapter index 6, sending on and server ID 0.
  EXPECT_EQ(read_file(m_cwd.path() / cUSER_SETTING_FILE_NAME), format_user_setting(default_user_setting()));
  EXPECT_TRUE(f->m_checkBoxBotam1->GetValue());
  EXPECT_FALSE(f->m_checkBoxBotam99->GetValue());
  EXPECT_EQ(f->m_choiceCharacChap->GetSelection(), 6);
  EXPECT_TRUE(f->m_checkBoxSendDiscord->GetValue());
  EXPECT_EQ(text_of(f->m_textCtrlDicoSid), "0");
  // The installed catalogue is the stored one.
  EXPECT_EQ(CHAPTER_BOSS_INFO_GEMSTONE, store::parse_chapter_catalogue(test_catalogue()));
  EXPECT_EQ(f->m_choiceOdin->GetCount(), 0u);
  EXPECT_EQ(VeFrameTestPeer(*f).worker(), nullptr);
  EXPECT_TRUE(m_rec.messages.empty());

  // The queued search arrives as a click of "오딘창 다시 찾기".
  ASSERT_TRUE(pump_until([&] { return f->m_choiceOdin->GetCount() == 1; }));
  EXPECT_EQ(f->m_choiceOdin->GetSelection(), 0);
  EXPECT_EQ(std::string(f->m_choiceOdin->GetString(0).utf8_str()), "odin- " + std::to_string(game.shown(0).id));
}

TEST_F(FrameAt1920x1080, StoredSettingsAreRestoredWithoutRaisingHandlers) {
  seed_store();
  // The values differ from the defaults, so a control left at its default would be noticed: boxes
  // 1 and 7 go off, box 2 and the last one (index 8, m_checkBoxBotam99) go on, and the chapter is
  // 2 instead of 6. The 19-digit ID is larger than a double can hold exactly, so its last digits
  // show that it stayed an integer.
  write_file(m_cwd.path() / cUSER_SETTING_FILE_NAME,
             R"({"note": "x", "botam_pass": [false, true, false, false, false, false, false, false, true],
                 "max_character_chapter": 2, "send_to_dico_bot": false, "discord_server_id": 1234567890123456789})");
  // Kept byte for byte. A save would write the program's own layout with four-space indents, so
  // even a save of unchanged values would show up in the comparison at the end.
  const std::string before = read_file(m_cwd.path() / cUSER_SETTING_FILE_NAME);
  VeFrame* f = build();
  EXPECT_FALSE(f->m_checkBoxBotam1->GetValue());
  EXPECT_TRUE(f->m_checkBoxBotam2->GetValue());
  EXPECT_FALSE(f->m_checkBoxBotam7->GetValue());
  EXPECT_TRUE(f->m_checkBoxBotam99->GetValue());
  EXPECT_EQ(f->m_choiceCharacChap->GetSelection(), 2);
  EXPECT_FALSE(f->m_checkBoxSendDiscord->GetValue());
  EXPECT_EQ(text_of(f->m_textCtrlDicoSid), "1234567890123456789");
  pump_for(200ms);
  EXPECT_EQ(read_file(m_cwd.path() / cUSER_SETTING_FILE_NAME), before);  // nothing was saved
}

TEST_F(FrameAt1920x1080, AFailedCatalogueFetchShowsTheErrorAndClosesTheWindowUnseen) {
  seed_store(1.94, /*with_catalogue=*/false);
  serindo::testsupport::TestWin game({"--title", "odin"});
  auto* app = static_cast<VeApp*>(wxTheApp);
  GateProbes pass{[] { return true; }, [] { return std::string("s"); }, [] { return std::optional<double>(1.0); }};
  ASSERT_TRUE(app->init_with(pass));
  m_frame = static_cast<VeFrame*>(app->frame);
  m_frame_ref = m_frame;

  ASSERT_EQ(m_rec.messages.size(), 1u);
  // The cause on the second line, as for the other failures of the fetch.
  EXPECT_EQ(m_rec.messages[0].text,
            std::string(cMSG_CHAP_BOSS_LOAD_FAILED) + "\nOdinData/OdinChapterBoss" + cMSG_CHAP_BOSS_DOC_MISSING);
  EXPECT_EQ(m_rec.messages[0].title, cERROR_TITLE);
  EXPECT_EQ(m_rec.messages[0].style, wxOK | wxICON_ERROR);
  EXPECT_TRUE(m_log.contains(std::string("ERROR:") + cMSG_CHAP_BOSS_LOAD_FAILED));
  EXPECT_FALSE(m_frame->IsShown());
  ASSERT_TRUE(pump_until([&] { return gone(); }));
  // Never shown, so no version check; no search either.
  EXPECT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.immediate_exits, 0);
  EXPECT_TRUE(owlist.empty());
  m_frame = nullptr;
}

TEST_F(FrameAt1920x1080, ARefusedCatalogueCountsAsNotDeliveredAndTheLogNamesTheField) {
  seed_store();
  Value catalogue = test_catalogue();
  // Both indices count from 0, and so does the log: catalogue[2] with boss [0] is reported as "2번
  // 항목" and "보스 0번". The type is wrong but the field is present, so this tests the check of the
  // content, not a missing document.
  catalogue[2][kBOSS_LIST][0][kBOSS_NAME] = 7;  // a number where the name should be
  shared_emulator().seed(Value{{"OdinData/OdinChapterBoss", {{kFLD_CHAP_BOSS_LIST, catalogue}}}}.dump());
  auto* app = static_cast<VeApp*>(wxTheApp);
  GateProbes pass{[] { return true; }, [] { return std::string("s"); }, [] { return std::optional<double>(1.0); }};
  ASSERT_TRUE(app->init_with(pass));
  m_frame = static_cast<VeFrame*>(app->frame);
  m_frame_ref = m_frame;

  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].style, wxOK | wxICON_ERROR);
  // The store's check names the field; then the catalogue counts as not
  // delivered.
  const auto errors = m_log.at("ERROR");
  ASSERT_EQ(errors.size(), 2u);
  for (const char* part : {"2번 항목", "니다벨리르", "보스 0번", "\"bossName\""})
    EXPECT_NE(errors[0].find(part), std::string::npos) << errors[0];
  EXPECT_EQ(errors[1], cMSG_CHAP_BOSS_LOAD_FAILED);
  // The Part's text, and what was refused on the second line.
  EXPECT_EQ(m_rec.messages[0].text, std::string(cMSG_CHAP_BOSS_LOAD_FAILED) + "\n" + errors[0]);
  ASSERT_TRUE(pump_until([&] { return gone(); }));
  m_frame = nullptr;
}

TEST_F(FrameAt1920x1080, AStoreThatCannotBeOpenedThrowsAfterTheSettingsWereLoaded) {
  seed_store();
  write_file(m_cwd.path() / "auth" / "firebase.json", "{ not a key");
  // When a constructor throws, the new expression frees the memory itself and there is no pointer
  // to keep. m_frame stays null and TearDown has nothing to destroy; the check at the end confirms
  // that no half-built window is left in the list.
  EXPECT_ANY_THROW(new VeFrame(nullptr));
  // Step 5 ran before step 6: the settings file exists.
  EXPECT_EQ(read_file(m_cwd.path() / cUSER_SETTING_FILE_NAME), format_user_setting(default_user_setting()));
  EXPECT_TRUE(m_rec.messages.empty());
  pump_until([] { return wxTopLevelWindows.IsEmpty(); });
  EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
}

// ---- Version check ----

TEST_F(FrameAt1920x1080, TheVersionCheckComparesNumbersAndEndsTheProgramForANewerOne) {
  struct Case {
    const char* name;
    Value version;      // null: no version document
    const char* shown;  // the version in the message, or nullptr for none
  };
  // The running version is 1.94. 1.9 is older and passes, while 1.95 and the integer 2 are newer
  // and end the program. The integer is shown as "2", without decimals. A store without a version
  // document is told as version 0 and ends the program as well.
  const Case cases[] = {
      {"same", 1.94, nullptr}, {"older, longer text", 1.9, nullptr}, {"newer", 1.95, "1.95"},
      {"integer", 2, "2"},     {"no document", nullptr, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_rec.messages.clear();
    m_rec.immediate_exits = 0;
    seed_store(c.version);
    VeFrame* f = build();
    // The version check starts when the window is shown, not when it is built, so the test has to
    // call Show().
    f->Show();
    // Waits for either outcome: a message box, or a title that is no longer the plain one. A
    // passed check adds the version to the title; a failed one leaves the title alone, as the
    // checks below confirm.
    pump_until([&] { return !m_rec.messages.empty() || f->GetTitle() != wxString::FromUTF8(cAPP_TITLE); });
    if (c.shown) {
      ASSERT_EQ(m_rec.messages.size(), 1u);
      EXPECT_EQ(m_rec.messages[0].text,
                std::string("업데이트 버전이 있습니다. v") + c.shown + ".\n업데이트 버전을 받아서 실행해 주세요.");
      EXPECT_EQ(m_rec.messages[0].title, cMESSAGE_BOX_TITLE);
      EXPECT_EQ(m_rec.messages[0].style, wxOK | wxICON_INFORMATION);
      EXPECT_EQ(m_rec.immediate_exits, 1);
      EXPECT_EQ(std::string(f->GetTitle().utf8_str()), cAPP_TITLE);
    } else {
      EXPECT_TRUE(m_rec.messages.empty());
      EXPECT_EQ(m_rec.immediate_exits, 0);
      EXPECT_EQ(std::string(f->GetTitle().utf8_str()), "오딘세린도-OCR v1.94");
    }
    f->Destroy();
    pump_until([] { return wxTopLevelWindows.IsEmpty(); });
    m_frame = nullptr;
  }
}

TEST_F(FrameAt1920x1080, TheVersionIsCheckedOnceOnTheFirstShowAndNotAtTheClose) {
  seed_store(1.94);
  VeFrame* f = build();
  f->Show();
  ASSERT_EQ(std::string(f->GetTitle().utf8_str()), "오딘세린도-OCR v1.94");
  // A newer version published since, then the window hidden and shown again,
  // and closed while the store does not answer: no check, no box, no end.
  seed_store(1.95);
  f->Hide();
  f->Show();
  pump_for(100ms);
  shared_emulator().pause();
  struct Resume {
    ~Resume() { shared_emulator().resume(); }
  } resume;
  const auto start = std::chrono::steady_clock::now();
  f->Close();
  ASSERT_TRUE(pump_until([&] { return gone(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_TRUE(m_rec.messages.empty());
  EXPECT_EQ(m_rec.immediate_exits, 0);
  EXPECT_EQ(m_rec.exits, 0);
  m_frame = nullptr;
}

TEST_F(FrameAt1920x1080, TheSettingsNoticeIsShownBeforeAVersionCheckEndsTheProgram) {
  seed_store(1.95);
  write_file(m_cwd.path() / cUSER_SETTING_FILE_NAME, "{ not json");
  VeFrame* f = build();
  f->Show();  // before the main loop runs the queued notice
  ASSERT_EQ(m_rec.messages.size(), 2u);
  EXPECT_EQ(m_rec.messages[0].title, cWARNING_TITLE);
  EXPECT_EQ(m_rec.messages[0].text.rfind(cMSG_USER_SETTING_RESET, 0), 0u) << m_rec.messages[0].text;
  EXPECT_EQ(m_rec.messages[1].text.rfind(cMSG_NEW_VERSION_EXIST, 0), 0u) << m_rec.messages[1].text;
  EXPECT_EQ(m_rec.immediate_exits, 1);
  pump_for(200ms);
  EXPECT_EQ(m_rec.messages.size(), 2u);  // the queued call shows nothing twice
}

// ---- The game-window box ----

TEST_F(FrameAt1920x1080, TwoGameWindowsAreListedInRegistryOrderAndTheChosenOneIsResized) {
  seed_store();
  // The second title has capitals and surrounding blanks and must still be found. The labels are
  // compared with owlist by index, so the order tested is the registry's and not the order in
  // which the windows were opened.
  serindo::testsupport::TestWin game(
      {"--title", "odin", "--geom", "300x200+20+20", "--title", " Odin ", "--geom", "320x220+400+300"});
  VeFrame* f = build();
  ASSERT_TRUE(pump_until([&] { return f->m_choiceOdin->GetCount() == 2; }));
  ASSERT_EQ(owlist.size(), 2u);
  for (unsigned i = 0; i < 2; ++i) EXPECT_EQ(std::string(f->m_choiceOdin->GetString(i).utf8_str()), owlist[i].display);
  EXPECT_EQ(f->m_choiceOdin->GetSelection(), 0);

  // Choose the second and resize it; the first keeps its size.
  f->m_choiceOdin->SetSelection(1);
  click(f->m_choiceOdin, wxEVT_CHOICE);
  click(f->m_buttonResetSize, wxEVT_BUTTON);
  platform::WindowPtr chosen = owlist[1].gw_window, other = owlist[0].gw_window;
  // The resize is carried out by the window system after the click has returned, so the size is
  // waited for instead of read once.
  ASSERT_TRUE(pump_until([&] { return chosen->width() == 1600 && chosen->height() == 1005; }))
      << chosen->width() << " x " << chosen->height();
  EXPECT_NE(other->width(), 1600);

  // A second search lists them anew.
  click(f->m_buttonGetOdinWin, wxEVT_BUTTON);
  // The count stays at 2 and does not grow to 4, because a search replaces the list. The selection
  // made above (index 1) is dropped and the first entry is chosen again.
  EXPECT_EQ(f->m_choiceOdin->GetCount(), 2u);
  EXPECT_EQ(f->m_choiceOdin->GetSelection(), 0);
}

TEST_F(FrameAt1920x1080, WithoutGameWindowsTheChooserStaysEmptyAndResizeDoesNothing) {
  seed_store();
  VeFrame* f = build();
  // There is no event to wait for when nothing is found, so the search simply gets a fixed time to
  // run.
  pump_for(300ms);
  EXPECT_EQ(f->m_choiceOdin->GetCount(), 0u);
  EXPECT_EQ(f->m_choiceOdin->GetSelection(), wxNOT_FOUND);
  click(f->m_buttonResetSize, wxEVT_BUTTON);
  click(f->m_choiceOdin, wxEVT_CHOICE);
  EXPECT_TRUE(m_rec.messages.empty());
  EXPECT_TRUE(m_log.at("ERROR").empty());
}

TEST_F(FrameAt1920x1080, AResizeTheGameWindowRefusesIsToldWithBothSizes) {
  seed_store();
  serindo::testsupport::TestWin game({"--title", "odin", "--geom", "400x300+30+30", "--fixed"});
  VeFrame* f = build();
  ASSERT_TRUE(pump_until([&] { return f->m_choiceOdin->GetCount() == 1; }));
  click(f->m_buttonResetSize, wxEVT_BUTTON);
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text,
            std::string(cMSG_RESET_SIZE_FAILED) + "\n(지금 400 x 300, 필요한 크기 1600 x 1005)");
  EXPECT_EQ(m_rec.messages[0].title, cERROR_TITLE);
}

TEST_F(FrameAt1920x1080, AGameWindowThatVanishedAfterTheSearchIsNoCrash) {
  seed_store();
  auto game = std::make_unique<serindo::testsupport::TestWin>(std::vector<std::string>{"--title", "odin"});
  VeFrame* f = build();
  ASSERT_TRUE(pump_until([&] { return f->m_choiceOdin->GetCount() == 1; }));
  game.reset();  // the window is gone, its entry stays
  click(f->m_buttonResetSize, wxEVT_BUTTON);
  click(f->m_choiceOdin, wxEVT_CHOICE);
  EXPECT_EQ(f->m_choiceOdin->GetCount(), 1u);
  // The size reset says it failed; the choice's activation only logs.
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text.rfind(std::string(cMSG_RESET_SIZE_FAILED) + "\n", 0), 0u);
}

// ---- Scan snapshot and closing ----

TEST_F(FrameAt1920x1080, TheSnapshotTakesAllBoxesAndTheChapterChoice) {
  seed_store();
  VeFrame* f = build();  // default settings: boxes 1, 7, 8 and "니플하임"
  VeFrameTestPeer peer(*f);
  ScanController& scan = peer.scan();
  scan.read_gui_values_for_ocr();
  {
    // The lock is confined to this block. The pump_until further down takes the same mutex on this
    // thread, and std::mutex is not recursive, so holding it any longer would block the test for
    // good.
    std::lock_guard lock(peer.gui_lock());
    // Index i stands for box i + 1 up to box 8; the last index, 8, belongs to m_checkBoxBotam99.
    const bool expected[9] = {true, false, false, false, false, false, true, true, false};
    for (int i = 0; i < 9; ++i) {
      ASSERT_TRUE(peer.snapshot_flags()[i].has_value());
      EXPECT_EQ(*peer.snapshot_flags()[i], expected[i]) << i;
    }
    EXPECT_EQ(peer.snapshot_chapter(), 6);
  }

  // Changed by the user, snapshotted at the worker's request.
  f->m_choiceCharacChap->SetSelection(7);
  click(f->m_choiceCharacChap, wxEVT_CHOICE);
  f->m_checkBoxBotam3->SetValue(true);
  click(f->m_checkBoxBotam3, wxEVT_CHECKBOX);
  // The request comes from a thread of its own, as a scan's would. The join ends before events are
  // pumped again, so the call must only queue the reading and not wait for the GUI thread.
  std::thread worker([&scan] { scan.queue_read_gui_values_for_ocr(); });
  worker.join();
  ASSERT_TRUE(pump_until([&] {
    // Taken anew for each look at the value and released in between, so the mutex is free while
    // queued calls run.
    std::lock_guard lock(peer.gui_lock());
    return peer.snapshot_chapter() == 7;
  }));
  // snapshot_locked takes no lock of its own to rely on; the caller holds gui_lock() for as long
  // as it reads.
  std::lock_guard lock(scan.gui_lock());
  auto snapshot = scan.snapshot_locked();
  EXPECT_TRUE(snapshot.pass[2]);
  EXPECT_TRUE(snapshot.pass[0]);
  EXPECT_FALSE(snapshot.pass[8]);
  EXPECT_EQ(snapshot.max_charac_chap, 7);
}

TEST_F(FrameAt1920x1080, TheStatusBarIsEmptiedAtTheWorkersRequest) {
  seed_store();
  VeFrame* f = build();
  f->m_statusBar->SetStatusText("...");
  ScanController& scan = VeFrameTestPeer(*f).scan();
  std::thread([&scan] { scan.queue_update_status_bar(); }).join();
  ASSERT_TRUE(pump_until([&] { return f->m_statusBar->GetStatusText().empty(); }));
}

TEST_F(FrameAt1920x1080, AFailedScanShowsWhyUnlessItHadHandedItsRecordsOver) {
  seed_store();
  VeFrame* f = build();
  ScanController& scan = VeFrameTestPeer(*f).scan();
  std::thread([&scan] { scan.queue_scan_failed("UNAVAILABLE: failed to connect"); }).join();
  ASSERT_TRUE(pump_until([&] { return !m_rec.messages.empty(); }));
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text, std::string(cMSG_BOTAM_SCAN_FAILED) + "\nUNAVAILABLE: failed to connect");
  EXPECT_EQ(m_rec.messages[0].title, cERROR_TITLE);
  EXPECT_EQ(m_rec.messages[0].style, wxOK | wxICON_ERROR);

  // Failing after the hand-over (at the close click): the delivery tells the outcome.
  m_rec.messages.clear();
  // Without sending to Discord the delivery ends in the clipboard, so the test needs no guild and
  // expects the clipboard message.
  f->m_checkBoxSendDiscord->SetValue(false);
  std::thread([&scan] {
    // The order matters: the records are handed over first, and the failure queued after them must
    // then stay silent. An empty list counts as a hand-over too.
    scan.queue_set_guild_interval_boss_time({});
    scan.queue_scan_failed("the window 7 no longer exists");
  }).join();
  ASSERT_TRUE(pump_until([&] { return !m_rec.messages.empty(); }));
  // Gives a second box time to appear, since the wait above ends at the first one.
  pump_for(200ms);
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text, cMSG_BOSSTIME_COPIED_TO_CLIPBOARD);
}

namespace {

// A system that keeps another window in front whatever is asked, as Windows
// does after a scan's injected input went to the game.
class RefusingFront : public platform::OwnWindowFront {
 public:
  explicit RefusingFront(std::vector<std::string>& asked) : m_asked(asked) {}
  bool is_foreground(std::uint64_t) override { return false; }
  bool set_foreground(std::uint64_t) override {
    m_asked.push_back("set");
    return false;
  }
  void minimize_and_restore(std::uint64_t) override { m_asked.push_back("minimize and restore"); }
  void flash(std::uint64_t) override { m_asked.push_back("flash"); }

 private:
  std::vector<std::string>& m_asked;
};

}  // namespace

TEST_F(FrameAt1920x1080, AScansOutcomeAsksForTheFrontAndFlashesWhereTheSystemRefuses) {
  seed_store();
  VeFrame* f = build();
  f->Show();
  pump_for(200ms);
  std::vector<std::string> asked;
  VeFrameTestPeer peer(*f);
  peer.set_front(std::make_unique<RefusingFront>(asked));
  std::vector<std::string> asked_when_told;
  m_rec.on_message = [&] { asked_when_told = asked; };
  const std::vector<std::string> flashed = {"set", "minimize and restore", "flash"};

  // A failed scan, and a copied one: each outcome first asks for the front.
  ScanController& scan = peer.scan();
  std::thread([&scan] { scan.queue_scan_failed("시계 아이콘"); }).join();
  ASSERT_TRUE(pump_until([&] { return m_rec.messages.size() == 1; }));
  EXPECT_EQ(asked_when_told, flashed);
  EXPECT_TRUE(m_log.contains(std::string("INFO:") + cLOG_OUTCOME_WINDOW_FLASHED));
  asked.clear();
  f->m_checkBoxSendDiscord->SetValue(false);
  peer.deliver({});
  ASSERT_EQ(m_rec.messages.size(), 2u);
  EXPECT_EQ(m_rec.messages[1].text, cMSG_BOSSTIME_COPIED_TO_CLIPBOARD);
  EXPECT_EQ(asked_when_told, flashed);
  m_rec.on_message = nullptr;
}

namespace {

// A worker whose end waits for the test: until then it counts as clicking
// (the timetable's close click comes after the records are handed over).
class EndHeldHost : public BotamScanHost {
 public:
  std::mutex& gui_lock() override { return m_lock; }
  Snapshot snapshot_locked() override { return {}; }
  void queue_update_status_bar() override {}
  void queue_read_gui_values_for_ocr() override {}
  void queue_set_guild_interval_boss_time(std::vector<BotamRecord>) override {}
  void scan_ended() override {
    m_release.get_future().wait();
    ended();
  }
  void release() { m_release.set_value(); }
  std::function<void()> ended;

 private:
  std::promise<void> m_release;
  std::mutex m_lock;
};

}  // namespace

TEST_F(FrameAt1920x1080, AnOutcomeShownWhileTheScanStillClicksComesForwardOnceTheScanHasEnded) {
  seed_store();
  VeFrame* f = build();
  f->Show();
  pump_for(200ms);
  std::vector<std::string> asked;
  VeFrameTestPeer peer(*f);
  peer.set_front(std::make_unique<RefusingFront>(asked));
  EndHeldHost host;
  host.ended = [&] { peer.scan().scan_ended(); };
  peer.adopt_worker(std::make_unique<VeBotamCheckThread>(host, -1, platform::desktop()));

  // The copied notice shows while the worker has still to click: bringing
  // the window forward now would be undone by that click.
  f->m_checkBoxSendDiscord->SetValue(false);
  peer.deliver({});
  ASSERT_EQ(m_rec.messages.size(), 1u);
  pump_for(200ms);
  EXPECT_TRUE(asked.empty());

  host.release();
  const std::vector<std::string> flashed = {"set", "minimize and restore", "flash"};
  ASSERT_TRUE(pump_until([&] { return asked == flashed; }));
  peer.scan().stop();
}

namespace {

// A scan that takes its time: every call of the worker into its host lasts
// 400 ms, so a scan is still running when the window is closed.
class SlowHost : public BotamScanHost {
 public:
  std::mutex& gui_lock() override { return m_lock; }
  Snapshot snapshot_locked() override { return {}; }
  void queue_update_status_bar() override { slow(); }
  void queue_read_gui_values_for_ocr() override { slow(); }
  void queue_set_guild_interval_boss_time(std::vector<BotamRecord>) override { slow(); }
  // The window's controller learns of the end as from its own workers.
  void scan_ended() override { ended(); }
  // Written by the worker's thread and read by the test's, hence atomic. It is raised after the
  // sleep, so 1 means that a whole slow call has been completed.
  std::atomic<int> finished{0};
  std::function<void()> ended;

 private:
  void slow() {
    std::this_thread::sleep_for(400ms);
    ++finished;
  }
  std::mutex m_lock;
};

}  // namespace

TEST_F(FrameAt1920x1080, ClosingDuringAScanHidesAtOnceAndKeepsHandlingMessagesUntilItEnds) {
  seed_store();
  SlowHost host;
  VeFrame* f = build();
  f->Show();
  VeFrameTestPeer peer(*f);
  host.ended = [&] { peer.scan().scan_ended(); };
  peer.adopt_worker(std::make_unique<VeBotamCheckThread>(host, -1, platform::desktop()));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(f->Close());  // the close waits, in the main loop
  EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_FALSE(f->IsShown());
  EXPECT_EQ(host.finished.load(), 0);
  // Messages are handled meanwhile: a queued call runs before the scan ends.
  auto queued_ran = std::make_shared<bool>(false);
  f->CallAfter([queued_ran] { *queued_ran = true; });
  ASSERT_TRUE(pump_until([&] { return *queued_ran; }));
  EXPECT_FALSE(gone());
  // The window goes once the scan has run to its end.
  ASSERT_TRUE(pump_until([&] { return gone(); }));
  EXPECT_GE(host.finished.load(), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_TRUE(m_rec.messages.empty());
  m_frame = nullptr;
}

TEST_F(FrameAt1920x1080, ClosingWithoutAScanDestroysTheWindowAtOnce) {
  seed_store();
  VeFrame* f = build();
  f->Show();
  f->Close();
  ASSERT_TRUE(pump_until([&] { return gone(); }));
  m_frame = nullptr;
}

// ---- Settings handlers ----

TEST_F(FrameAt1920x1080, EachSettingsControlStoresAndSavesAtOnce) {
  seed_store();
  VeFrame* f = build();

  f->m_checkBoxBotam99->SetValue(true);
  click(f->m_checkBoxBotam99, wxEVT_CHECKBOX);  // ticking "던전"
  EXPECT_EQ(setting_file()[kUS_BOTAM_PASS][8], true);
  EXPECT_EQ(VeFrameTestPeer(*f).user_setting()[kUS_BOTAM_PASS][8], true);

  f->m_checkBoxBotam1->SetValue(false);
  click(f->m_checkBoxBotam1, wxEVT_CHECKBOX);
  EXPECT_EQ(setting_file()[kUS_BOTAM_PASS][0], false);

  f->m_checkBoxSendDiscord->SetValue(false);
  click(f->m_checkBoxSendDiscord, wxEVT_CHECKBOX);
  EXPECT_EQ(setting_file()[kUS_SEND_TO_WS], false);

  f->m_choiceCharacChap->SetSelection(3);
  click(f->m_choiceCharacChap, wxEVT_CHOICE);
  EXPECT_EQ(setting_file()[kUS_MAX_CHARAC_CHAP], 3);

  // The four changes add up: box 1 is off, boxes 7 and 8 keep their default, the last box is on,
  // the chapter is 3 and sending is off. The text is compared exactly, so key order, indentation
  // and the missing final newline are part of what is tested.
  EXPECT_EQ(read_file(m_cwd.path() / cUSER_SETTING_FILE_NAME),
            "{\n    \"botam_pass\": [\n        false,\n        false,\n        false,\n        false,\n        false,\n"
            "        false,\n        true,\n        true,\n        true\n    ],\n    \"max_character_chapter\": 3,\n"
            "    \"send_to_dico_bot\": false,\n    \"discord_server_id\": 0\n}");
}

TEST_F(FrameAt1920x1080, ASettingsFileThatCannotBeUsedOrSavedIsToldOnceInAWarning) {
  seed_store();
  const fs::path file = m_cwd.path() / cUSER_SETTING_FILE_NAME;
  // JSON cut off in the middle, so it cannot be parsed. The file must be set aside under the .bak
  // name with exactly these bytes, as checked below.
  write_file(file, "{ \"botam_pass\": [");
  VeFrame* f = build();
  // Told once the window is up, not while it is being built.
  EXPECT_TRUE(m_rec.messages.empty());
  ASSERT_TRUE(pump_until([&] { return !m_rec.messages.empty(); }));
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].title, cWARNING_TITLE);
  EXPECT_EQ(m_rec.messages[0].style, wxOK | wxICON_WARNING);
  EXPECT_EQ(m_rec.messages[0].text, std::string(cMSG_USER_SETTING_RESET) + file.string() + "\n" +
                                        cMSG_USER_SETTING_KEPT_AS + file.string() + ".bak");
  EXPECT_EQ(read_file(file.string() + ".bak"), "{ \"botam_pass\": [");
  f->Destroy();
  pump_until([] { return wxTopLevelWindows.IsEmpty(); });

  // Read-only: the next start works from memory and says so once, also when the user changes a box.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  const std::string before = read_file(file);
  m_rec.messages.clear();
  f = build();
  ASSERT_TRUE(pump_until([&] { return !m_rec.messages.empty(); }));
  EXPECT_EQ(m_rec.messages[0].text, std::string(cMSG_USER_SETTING_NOT_SAVED) + file.string() + "\n" +
                                        cMSG_USER_SETTING_READ_ONLY + "\n" + cMSG_USER_SETTING_IN_MEMORY);
  f->m_checkBoxBotam99->SetValue(true);
  click(f->m_checkBoxBotam99, wxEVT_CHECKBOX);
  // Time for a second warning to show up; the count of 1 then covers both the start and the
  // changed box.
  pump_for(100ms);
  EXPECT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(VeFrameTestPeer(*f).user_setting()[kUS_BOTAM_PASS][8], true);
  EXPECT_EQ(read_file(file), before);
  fs::permissions(file, fs::perms::owner_all);
}

TEST_F(FrameAt1920x1080, ANineteenDigitIdSavedIsShownWithAllDigitsOnTheNextStart) {
  seed_store();
  VeFrame* f = build();
  VeFrameTestPeer peer(*f);
  // This number is above the signed 64-bit limit of 9223372036854775807 but fits an unsigned one,
  // so it would be spoiled by a signed integer as well as by a double. It is set through the peer
  // because the save button accepts only a registered guild.
  peer.user_setting()[kUS_DISCORD_SERVER_ID] = std::uint64_t{9876543210987654321ull};
  peer.save_user_setting();
  f->Destroy();
  pump_until([] { return wxTopLevelWindows.IsEmpty(); });
  VeFrame* g = build();
  EXPECT_EQ(text_of(g->m_textCtrlDicoSid), "9876543210987654321");
}

// ---- Resolution class at 2560 x 1600, and real screen size changes ----

TEST_F(FrameAt2560x1600, TheFieldsFollowTheScreenAndAnUnsupportedSizeEndsTheProgram) {
  seed_store();
  VeFrame* f = build();
  EXPECT_EQ(text_of(f->m_textCtrlWinWidth), "2048");
  EXPECT_EQ(text_of(f->m_textCtrlWinHeight), "1280");
  f->Show();
  pump_for(200ms);

  ASSERT_EQ(std::system((std::string(SERINDO_SET_SCREEN_SIZE) + " 1920x1200").c_str()), 0);
  ASSERT_TRUE(pump_until([&] { return text_of(f->m_textCtrlWinWidth) == "1600"; }));
  EXPECT_EQ(text_of(f->m_textCtrlWinHeight), "1005");
  EXPECT_TRUE(m_log.contains(std::string("DEBUG:") + cLOG_ON_DISPLAY_CHANGED));
  EXPECT_TRUE(m_log.contains(std::string("DEBUG:") + cLOG_CHECK_DISPLAY_RESOLUTION));
  EXPECT_TRUE(m_rec.messages.empty());
  EXPECT_EQ(m_rec.exits, 0);

  // For a moment (a monitor asleep, an input switched): checked again, the
  // program runs on, and a start meanwhile is refused with the warning.
  ASSERT_EQ(std::system((std::string(SERINDO_SET_SCREEN_SIZE) + " 1600x900").c_str()), 0);
  ASSERT_TRUE(pump_until([&] { return text_of(f->m_textCtrlWinWidth) == "0"; }));
  EXPECT_EQ(text_of(f->m_textCtrlWinHeight), "0");
  f->m_textCtrlDicoSid->ChangeValue("123456789012345678");
  f->m_textCtrlApprovalCode->ChangeValue("482915");
  click(f->m_buttonStartBotamOcr, wxEVT_BUTTON);
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text, cMSG_CHANGED_TO_UNSUPPORTED_RESOLUTION);
  EXPECT_EQ(m_rec.messages[0].title, cWARNING_TITLE);
  m_rec.messages.clear();
  // Back at 96 dpi exactly (Xvfb's rounding would otherwise leave 97 x 96).
  ASSERT_EQ(std::system("xrandr --fb 1920x1200 --dpi 96 >/dev/null 2>&1"), 0);
  ASSERT_TRUE(pump_until([&] { return m_log.contains(std::string("INFO:") + cLOG_DISPLAY_SUPPORTED_AGAIN); }));
  EXPECT_EQ(text_of(f->m_textCtrlWinWidth), "1600");
  pump_for(10500ms);  // past the later checks of the first change
  EXPECT_EQ(m_rec.exits, 0);
  EXPECT_TRUE(m_rec.messages.empty());

  // For good: the warning and the end once it has lasted about 10 s.
  const auto changed = std::chrono::steady_clock::now();
  ASSERT_EQ(std::system((std::string(SERINDO_SET_SCREEN_SIZE) + " 1600x900").c_str()), 0);
  ASSERT_TRUE(pump_until([&] { return m_rec.exits > 0; }));
  EXPECT_GE(std::chrono::steady_clock::now() - changed, 9s);
  EXPECT_EQ(text_of(f->m_textCtrlWinWidth), "0");
  EXPECT_EQ(text_of(f->m_textCtrlWinHeight), "0");
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text, cMSG_CHANGED_TO_UNSUPPORTED_RESOLUTION);
  EXPECT_EQ(m_rec.messages[0].title, cWARNING_TITLE);
  EXPECT_EQ(m_rec.messages[0].style, wxOK | wxICON_WARNING);
  pump_for(300ms);
  EXPECT_EQ(m_rec.exits, 1);
  ASSERT_EQ(std::system((std::string(SERINDO_SET_SCREEN_SIZE) + " 2560x1600").c_str()), 0);
}

TEST_F(FrameAt2560x1600, AScaleChangedFrom100PercentWhileRunningEndsTheProgram) {
  seed_store();
  VeFrame* f = build();
  f->Show();
  pump_for(200ms);
  // Drops the lines logged while the window was built, so the scale check found below belongs to
  // the change made here.
  m_log.clear();
  // The same size at 120 dpi (125 %): the display watch reports it. The
  // display goes back to 96 dpi at the end, whatever happens.
  struct BackTo96 {
    // A failed ASSERT returns from the test body at once, and a destructor still runs then, where
    // a plain last line would be skipped.
    ~BackTo96() { std::system("xrandr --fb 2560x1600 --dpi 96 >/dev/null 2>&1"); }
  } back_to_96;
  ASSERT_EQ(std::system("xrandr --fb 2560x1600 --dpi 120 >/dev/null 2>&1"), 0);
  ASSERT_TRUE(pump_until([&] { return m_rec.exits > 0; }));
  EXPECT_TRUE(m_log.contains(std::string("DEBUG:") + cLOG_CHECK_DISPLAY_SCALE));
  EXPECT_EQ(text_of(f->m_textCtrlWinWidth), "2048");  // the class did not change
  ASSERT_EQ(m_rec.messages.size(), 1u);
  EXPECT_EQ(m_rec.messages[0].text, cMSG_CHANGED_TO_UNSUPPORTED_SCALE);
  EXPECT_EQ(m_rec.messages[0].title, cWARNING_TITLE);
  EXPECT_EQ(m_rec.messages[0].style, wxOK | wxICON_WARNING);
  pump_for(300ms);
  EXPECT_EQ(m_rec.exits, 1);
  EXPECT_EQ(m_rec.messages.size(), 1u);
}

TEST_F(FrameAt2560x1600, EachDisplayChangeEventArmsAReCheckOfItsOwn100MsLater) {
  seed_store();
  VeFrame* f = build();
  m_log.clear();
  const auto start = std::chrono::steady_clock::now();
  // The events are sent back to back, well within 100 ms. Three re-checks are expected and not
  // one, so a new event must not restart or replace the wait of an earlier one.
  for (int i = 0; i < 3; ++i) {
    wxDisplayChangedEvent event;
    f->GetEventHandler()->ProcessEvent(event);
  }
  EXPECT_TRUE(m_log.at("DEBUG").size() >= 3u);
  auto rechecks = [&] {
    int n = 0;
    // at() gives the lines without their level, so they are compared with the bare text;
    // contains() is used with the "DEBUG:" prefix elsewhere.
    for (const auto& l : m_log.at("DEBUG")) n += l == cLOG_CHECK_DISPLAY_RESOLUTION;
    return n;
  };
  EXPECT_EQ(rechecks(), 0);  // never inside the call that arms it
  ASSERT_TRUE(pump_until([&] { return rechecks() == 3; }));
  // Slightly under the 100 ms delay, which leaves room for the timer's rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
  EXPECT_EQ(text_of(f->m_textCtrlWinWidth), "2048");
}

// The tests run under the program's own application class; the casts of wxTheApp to VeApp above
// depend on it.
SERINDO_WX_TEST_MAIN(serindo::VeApp)
