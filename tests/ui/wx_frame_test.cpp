// The main window's layout, built in-process on a virtual display: every
// label byte for byte, sizes, initial states, sizer flags, frame style, and
// that every event reaches its virtual handler and is skipped.
#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <string>
#include <vector>

#include "support/wx_test_main.h"
#include "support/wx_test_util.h"
#include "ui/wx_frame.h"

using namespace serindo;

namespace {

// Labels are compared as UTF-8 bytes in a std::string, so EXPECT_EQ against a literal compares
// contents rather than pointers, and the Korean text does not depend on the locale. The explicit
// std::string also copies the bytes out of the temporary buffer that utf8_str() returns.
std::string utf8(const wxString& s) { return std::string(s.utf8_str()); }

// Gives each test its own frame, so a state changed in one test cannot leak into the next. The
// frame is never shown: the tests read what the constructor has already set up.
class Layout : public testing::Test {
 protected:
  void SetUp() override { frame = new WXFrame(nullptr); }
  // Destroy() on a top-level window only queues it for deletion, so pending work has to be
  // processed before the next test starts. The Events tests count the top-level windows and would
  // see a leftover. gtest runs this even when an ASSERT has ended the test body early.
  void TearDown() override {
    frame->Destroy();
    testsupport::process_pending();
  }
  WXFrame* frame = nullptr;
};

TEST_F(Layout, FrameIsFixedSizeWithCloseButtonOnly) {
  EXPECT_EQ(utf8(frame->GetTitle()), "오딘세린도-OCR");
  EXPECT_EQ(frame->GetParent(), nullptr);
  // Current, minimum and maximum size must all agree; together they pin the window to 480 by 720
  // even if something later asks for another size.
  EXPECT_EQ(frame->GetSize(), wxSize(480, 720));
  EXPECT_EQ(frame->GetMinSize(), wxSize(480, 720));
  EXPECT_EQ(frame->GetMaxSize(), wxSize(480, 720));
  long style = frame->GetWindowStyleFlag();
  // Each bit is tested on its own, so a failure shows the whole style in hex. The casts give the
  // braced list a single element type to deduce.
  for (long wanted : {long(wxCAPTION), long(wxCLOSE_BOX), long(wxTAB_TRAVERSAL)})
    EXPECT_EQ(style & wanted, wanted) << std::hex << style;
  for (long unwanted : {long(wxRESIZE_BORDER), long(wxMINIMIZE_BOX), long(wxMAXIMIZE_BOX), long(wxSYSTEM_MENU)})
    EXPECT_EQ(style & unwanted, 0) << std::hex << style;

  wxFont font = frame->GetFont();
  EXPECT_EQ(font.GetPointSize(), 9);
  EXPECT_EQ(utf8(font.GetFaceName()), "맑은 고딕");
  EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL);
  EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_NORMAL);
  EXPECT_FALSE(font.GetUnderlined());
  // Set on the frame, so controls inherit it.
  EXPECT_EQ(frame->m_buttonStartBotamOcr->GetFont().GetPointSize(), 9);
  EXPECT_EQ(frame->GetBackgroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
}

// Compares text exactly, including leading and trailing spaces, the empty labels and the line
// breaks in the long notice. A change to any caption in the frame must be repeated here.
TEST_F(Layout, LabelsAreExact) {
  struct Label {
    wxWindow* control;
    const char* text;
  };
  const Label labels[] = {
      {frame->m_buttonGetOdinWin, "오딘창 다시 찾기"},
      {frame->m_staticText11, "윈도우크기"},
      {frame->m_buttonResetSize, "오딘창 크기조정"},
      {frame->m_staticTextSpace, ""},
      {frame->m_staticText19, "보스시간 인식하지 않을 챕터만 체크"},
      {frame->m_checkBoxBotam1, "미드가르드"},
      {frame->m_checkBoxBotam2, "요툰하임"},
      {frame->m_checkBoxBotam3, "니다벨리르"},
      {frame->m_checkBoxBotam4, "알브하임"},
      {frame->m_checkBoxBotam5, "무스펠하임"},
      {frame->m_checkBoxBotam6, "아스가르드"},
      {frame->m_checkBoxBotam7, "니플하임"},
      {frame->m_checkBoxBotam8, "바나하임"},
      {frame->m_checkBoxBotam99, "던전"},
      {frame->m_staticText20, ""},
      {frame->m_staticText91, "캐릭터가 갈 수 있는 최대 챕터 : "},
      {frame->m_staticText9, ""},
      {frame->m_checkBoxSendDiscord, "세린도에게 전송(끄면 클립보드에 저장됩니다)"},
      {frame->m_staticText24, "디코서버ID"},
      {frame->m_buttonSaveDicoSid, "ID저장"},
      {frame->m_staticText10, "  승인코드 "},
      {frame->m_staticText22, ""},
      {frame->m_buttonStartBotamOcr, "보스타임 자동인식 시작"},
      {frame->m_staticText21,
       "- \"관리자권한\"으로 실행해야 합니다.\n"
       "- 최소 6챕(니플하임)까지는 진출한 캐릭을 사용해야 합니다.\n"
       "- 정상 작동을 위한 최소 윈도우 해상도\n"
       "   : 가로 2048 이상, 세로 1280 이상\n"
       "- 반드시 디스플레이설정에서 배율 100%로 설정 후 오딘을 실행해야 합니다.\n"
       "- 오딘 환경설정에서 사용자인터페이스 배율을 0.8로 해야 합니다.\n"
       "- 자동인식 도중 멈추려면 마우스를 화면의 좌상단 모퉁이로 이동해 주세요.\n"
       "- '승인코드'는 디스코드에서 세린도에게 '승인코드'명령으로 받을 수 있습니다.\n"
       "   (한번 받은 승인코드는 다시 받을 때까지 유효합니다.)\n"
       "- 마우스가 자동으로 움직이면서 자동인식하는 동안은 마우스 작동 금지."},
  };
  for (const Label& l : labels) {
    // Stops before a null control is dereferenced; the expected text in the message tells which
    // row failed.
    ASSERT_NE(l.control, nullptr) << l.text;
    EXPECT_EQ(utf8(l.control->GetLabel()), l.text);
  }

  // wxDynamicCast gives null for any other class, so this passes only when the choice is a direct
  // child of the static box. A control parented to the frame and merely laid out inside the box
  // would fail.
  auto* box1 = wxDynamicCast(frame->m_choiceOdin->GetParent(), wxStaticBox);
  ASSERT_NE(box1, nullptr);
  EXPECT_EQ(utf8(box1->GetLabel()), " 오딘 클라이언트 선택 ");
  auto* box2 = wxDynamicCast(frame->m_notebook->GetParent(), wxStaticBox);
  ASSERT_NE(box2, nullptr);
  EXPECT_EQ(utf8(box2->GetLabel()), "");

  ASSERT_EQ(frame->m_notebook->GetPageCount(), 1u);
  EXPECT_EQ(frame->m_notebook->GetPage(0), frame->m_panelBotam);
  EXPECT_EQ(utf8(frame->m_notebook->GetPageText(0)), "보스시간표 자동인식");
  EXPECT_EQ(frame->m_notebook->GetSelection(), 0);
}

TEST_F(Layout, InitialStates) {
  EXPECT_EQ(frame->m_choiceOdin->GetCount(), 0u);
  // An empty choice has no valid index, so its selection is wxNOT_FOUND rather than 0.
  EXPECT_EQ(frame->m_choiceOdin->GetSelection(), wxNOT_FOUND);

  EXPECT_EQ(utf8(frame->m_textCtrlWinWidth->GetValue()), "2048");
  EXPECT_EQ(utf8(frame->m_textCtrlWinHeight->GetValue()), "1280");
  // The width and height fields show their values but start disabled, so the user cannot type into
  // them in the initial state.
  EXPECT_FALSE(frame->m_textCtrlWinWidth->IsEnabled());
  EXPECT_FALSE(frame->m_textCtrlWinHeight->IsEnabled());

  // Runs parallel to expected[] below, so the order matters. Box 99 follows box 8 and therefore
  // sits at index 8, not at the index its number suggests.
  const std::vector<wxCheckBox*> pass = {frame->m_checkBoxBotam1, frame->m_checkBoxBotam2, frame->m_checkBoxBotam3,
                                         frame->m_checkBoxBotam4, frame->m_checkBoxBotam5, frame->m_checkBoxBotam6,
                                         frame->m_checkBoxBotam7, frame->m_checkBoxBotam8, frame->m_checkBoxBotam99};
  // True at indexes 0, 6 and 7, which are boxes 1, 7 and 8; the other six start cleared.
  const bool expected[] = {true, false, false, false, false, false, true, true, false};
  for (size_t i = 0; i < pass.size(); ++i) EXPECT_EQ(pass[i]->GetValue(), expected[i]) << "index " << i;
  EXPECT_TRUE(frame->m_checkBoxSendDiscord->GetValue());

  const char* chapters[] = {"미드가르드", "요툰하임",   "니다벨리르", "알브하임",
                            "무스펠하임", "아스가르드", "니플하임",   "바나하임"};
  // The count is asserted first so that the loop over eight strings stays in range.
  ASSERT_EQ(frame->m_choiceCharacChap->GetCount(), 8u);
  for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(utf8(frame->m_choiceCharacChap->GetString(i)), chapters[i]);
  // Zero-based, so 6 is the seventh chapter. Checking the string as well catches a reordered list
  // that leaves the index unchanged.
  EXPECT_EQ(frame->m_choiceCharacChap->GetSelection(), 6);
  EXPECT_EQ(utf8(frame->m_choiceCharacChap->GetStringSelection()), "니플하임");

  EXPECT_TRUE(frame->m_textCtrlDicoSid->IsEnabled());
  EXPECT_EQ(utf8(frame->m_textCtrlDicoSid->GetValue()), "");
  // Only the approval code is masked; the server ID next to it stays readable.
  EXPECT_TRUE(frame->m_textCtrlApprovalCode->HasFlag(wxTE_PASSWORD));
  EXPECT_FALSE(frame->m_textCtrlDicoSid->HasFlag(wxTE_PASSWORD));
  EXPECT_EQ(utf8(frame->m_textCtrlApprovalCode->GetValue()), "");
  for (wxWindow* w : {(wxWindow*)frame->m_buttonGetOdinWin, (wxWindow*)frame->m_buttonResetSize,
                      (wxWindow*)frame->m_buttonSaveDicoSid, (wxWindow*)frame->m_buttonStartBotamOcr})
    EXPECT_TRUE(w->IsEnabled());

  ASSERT_EQ(frame->GetStatusBar(), frame->m_statusBar);
  EXPECT_EQ(frame->m_statusBar->GetFieldsCount(), 1);
  EXPECT_TRUE(frame->m_statusBar->HasFlag(wxSTB_SIZEGRIP));
  EXPECT_EQ(utf8(frame->m_statusBar->GetStatusText(0)), "");
}

TEST_F(Layout, SizesAndSizerFlags) {
  // Only the widths are fixed for these controls; their heights are left to the platform and font.
  // The start button below is checked in both directions.
  EXPECT_EQ(frame->m_staticText11->GetMinSize().GetWidth(), 80);
  EXPECT_EQ(frame->m_textCtrlWinWidth->GetMinSize().GetWidth(), 40);
  EXPECT_EQ(frame->m_textCtrlWinHeight->GetMinSize().GetWidth(), 40);
  EXPECT_EQ(frame->m_choiceCharacChap->GetMinSize().GetWidth(), 150);
  EXPECT_EQ(frame->m_textCtrlDicoSid->GetMinSize().GetWidth(), 200);
  EXPECT_EQ(frame->m_buttonStartBotamOcr->GetMinSize(), wxSize(200, 40));
  // The actual size equals the minimum because the button's sizer item has proportion 0 and no
  // wxEXPAND, as the table below requires. It also shows that layout has already run by the end of
  // construction.
  EXPECT_EQ(frame->m_buttonStartBotamOcr->GetSize(), wxSize(200, 40));

  const int kCV = wxALL | wxALIGN_CENTER_VERTICAL;
  struct Item {
    const char* name;
    wxWindow* control;
    int proportion;
    int flags;
  };
  // Flags are compared for equality, not as a mask, so an extra flag fails just like a missing
  // one. Proportion 1 lets a control share the leftover space along its sizer's direction, while 0
  // keeps it at its minimum.
  const Item items[] = {
      {"choiceOdin", frame->m_choiceOdin, 1, kCV},
      {"buttonGetOdinWin", frame->m_buttonGetOdinWin, 0, kCV},
      {"staticText11", frame->m_staticText11, 0, kCV},
      {"textCtrlWinWidth", frame->m_textCtrlWinWidth, 1, kCV},
      {"textCtrlWinHeight", frame->m_textCtrlWinHeight, 1, kCV},
      {"buttonResetSize", frame->m_buttonResetSize, 0, kCV},
      {"staticTextSpace", frame->m_staticTextSpace, 1, kCV},
      {"notebook", frame->m_notebook, 1, wxEXPAND | wxALL},
      {"staticText19", frame->m_staticText19, 0, wxALL},
      {"checkBoxBotam1", frame->m_checkBoxBotam1, 0, wxALL},
      {"checkBoxBotam99", frame->m_checkBoxBotam99, 0, wxALL},
      {"staticText20", frame->m_staticText20, 0, wxALL},
      {"staticText91", frame->m_staticText91, 0, kCV},
      {"choiceCharacChap", frame->m_choiceCharacChap, 0, kCV},
      {"staticText9", frame->m_staticText9, 0, wxALL},
      {"checkBoxSendDiscord", frame->m_checkBoxSendDiscord, 0, wxALL},
      {"staticText24", frame->m_staticText24, 0, kCV},
      {"textCtrlDicoSid", frame->m_textCtrlDicoSid, 0, kCV},
      {"buttonSaveDicoSid", frame->m_buttonSaveDicoSid, 0, wxALL},
      {"staticText10", frame->m_staticText10, 0, kCV},
      {"textCtrlApprovalCode", frame->m_textCtrlApprovalCode, 0, kCV},
      {"staticText21", frame->m_staticText21, 0, wxALL | wxEXPAND},
      {"staticText22", frame->m_staticText22, 0, wxALL | wxEXPAND},
      {"buttonStartBotamOcr", frame->m_buttonStartBotamOcr, 0,
       wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL},
  };
  for (const Item& it : items) {
    // Starts from the control and asks its own sizer for the item, so the test needs no knowledge
    // of how the sizers are nested. GetItem does not search recursively by default, so the control
    // must be a direct member of that sizer.
    wxSizer* sizer = it.control->GetContainingSizer();
    ASSERT_NE(sizer, nullptr) << it.name;
    wxSizerItem* item = sizer->GetItem(it.control);
    ASSERT_NE(item, nullptr) << it.name;
    EXPECT_EQ(item->GetProportion(), it.proportion) << it.name;
    EXPECT_EQ(item->GetFlag(), it.flags) << it.name;
    // Every row of the table shares a border of 5, which is why the border is not a column.
    EXPECT_EQ(item->GetBorder(), 5) << it.name;
  }

  // Both chapter rows are horizontal and hold their boxes in index order.
  wxSizer* row1 = frame->m_checkBoxBotam1->GetContainingSizer();
  wxSizer* row2 = frame->m_checkBoxBotam5->GetContainingSizer();
  ASSERT_EQ(row1->GetItemCount(), 4u);
  ASSERT_EQ(row2->GetItemCount(), 5u);
  // Index 3 is the last of four items and index 4 the last of five; the counts asserted above make
  // both valid. The size_t casts select the index overload of GetItem, since a bare 0 could also
  // convert to a null window or sizer pointer.
  EXPECT_EQ(row1->GetItem(size_t(3))->GetWindow(), frame->m_checkBoxBotam4);
  EXPECT_EQ(row2->GetItem(size_t(4))->GetWindow(), frame->m_checkBoxBotam99);
  // The panel's top sizer: ten items, the stretch spacer in the eighth place.
  wxSizer* page = frame->m_panelBotam->GetSizer();
  ASSERT_EQ(page->GetItemCount(), 11u);
  wxSizerItem* spacer = page->GetItem(size_t(7));
  // A spacer has no window to look it up by, so it is reached by position. Inserting an item
  // before it in the panel's sizer means changing this index too.
  EXPECT_TRUE(spacer->IsSpacer());
  EXPECT_EQ(spacer->GetProportion(), 1);
  EXPECT_EQ(spacer->GetFlag(), wxEXPAND);
  // The frame's sizer: box 1, the spacer row, box 2.
  wxSizer* top = frame->GetSizer();
  ASSERT_EQ(top->GetItemCount(), 3u);
  // The client box keeps its minimum height while the notebook's box, with proportion 1, takes
  // what is left.
  EXPECT_EQ(top->GetItem(size_t(0))->GetProportion(), 0);
  EXPECT_EQ(top->GetItem(size_t(2))->GetProportion(), 1);
}

// Records which handler an event reached, and whether the base skipped it.
class RecordingFrame : public WXFrame {
 public:
  RecordingFrame() : WXFrame(nullptr) {}
  // Handler names in order of arrival. Tests clear it before sending an event and then compare the
  // whole vector, so a second delivery fails as surely as a wrong one.
  std::vector<std::string> seen;
  // Sticky: once an event arrives unskipped it stays false for the life of the frame. Clearing
  // seen does not reset it, so one check at the end covers all the events sent before.
  bool all_skipped = true;

  // Must be called after the base handler has run, because GetSkipped() reports what that handler
  // left in the event.
  void note(const char* name, wxEvent& event) {
    seen.push_back(name);
    all_skipped = all_skipped && event.GetSkipped();
  }
// Calls the base handler (not virtually) and records the outcome.
#define SERINDO_RECORD(handler, Event) \
  void handler(Event& e) override {    \
    WXFrame::handler(e);               \
    note(#handler, e);                 \
  }
  // Each use must match a virtual of WXFrame in name and event type, or override fails to compile.
  // The name is also turned into the recorded string, so renaming a handler means updating the
  // strings in the tests.
  SERINDO_RECORD(onClose, wxCloseEvent)
  SERINDO_RECORD(onShow, wxShowEvent)
  SERINDO_RECORD(onChoiceOdinWin, wxCommandEvent)
  SERINDO_RECORD(onClickGetOdinWin, wxCommandEvent)
  SERINDO_RECORD(onClickResetSize, wxCommandEvent)
  SERINDO_RECORD(onCheckBoxBotam, wxCommandEvent)
  SERINDO_RECORD(onChoiceCharacChap, wxCommandEvent)
  SERINDO_RECORD(onCheckBoxSendDicobot, wxCommandEvent)
  SERINDO_RECORD(onClickSaveDicoSid, wxCommandEvent)
  SERINDO_RECORD(onClickStartBotamOcr, wxCommandEvent)
#undef SERINDO_RECORD
};

// Sends one event per control and expects exactly one matching name, then does the same for show
// and close. It uses only EXPECT checks, so a failure still reaches the Close() that disposes of
// the frame.
TEST(Events, EachSourceReachesItsOverrideAndIsSkipped) {
  // Allocated with new because wxWidgets deletes a closed top-level window itself; a frame on the
  // stack would be destroyed twice.
  auto* frame = new RecordingFrame;
  struct Source {
    wxWindow* control;
    wxEventType type;
    const char* handler;
  };
  // The nine chapter boxes share one handler, yet each has its own row because each needs its own
  // connection.
  const Source sources[] = {
      {frame->m_choiceOdin, wxEVT_CHOICE, "onChoiceOdinWin"},
      {frame->m_buttonGetOdinWin, wxEVT_BUTTON, "onClickGetOdinWin"},
      {frame->m_buttonResetSize, wxEVT_BUTTON, "onClickResetSize"},
      {frame->m_checkBoxBotam1, wxEVT_CHECKBOX, "onCheckBoxBotam"},
      {frame->m_checkBoxBotam2, wxEVT_CHECKBOX, "onCheckBoxBotam"},
      {frame->m_checkBoxBotam3, wxEVT_CHECKBOX, "onCheckBoxBotam"},
      {frame->m_checkBoxBotam4, wxEVT_CHECKBOX, "onCheckBoxBotam"},
      {frame->m_checkBoxBotam5, wxEVT_CHECKBOX, "onCheckBoxBotam"},
      {frame->m_checkBoxBotam6, wxEVT_CHECKBOX, "onCheckBoxBotam"},
      {frame->m_checkBoxBotam7, wxEVT_CHECKBOX, "onCheckBoxBotam"},
      {frame->m_checkBoxBotam8, wxEVT_CHECKBOX, "onCheckBoxBotam"},
      {frame->m_checkBoxBotam99, wxEVT_CHECKBOX, "onCheckBoxBotam"},
      {frame->m_choiceCharacChap, wxEVT_CHOICE, "onChoiceCharacChap"},
      {frame->m_checkBoxSendDiscord, wxEVT_CHECKBOX, "onCheckBoxSendDicobot"},
      {frame->m_buttonSaveDicoSid, wxEVT_BUTTON, "onClickSaveDicoSid"},
      {frame->m_buttonStartBotamOcr, wxEVT_BUTTON, "onClickStartBotamOcr"},
  };
  for (const Source& s : sources) {
    frame->seen.clear();
    testsupport::send_command(s.control, s.type);
    EXPECT_EQ(frame->seen, std::vector<std::string>{s.handler}) << s.handler;
  }
  // A control's other events go nowhere (for example a button's check box event).
  frame->seen.clear();
  testsupport::send_command(frame->m_buttonStartBotamOcr, wxEVT_CHECKBOX);
  testsupport::send_command(frame->m_textCtrlDicoSid, wxEVT_TEXT);
  EXPECT_TRUE(frame->seen.empty());

  frame->seen.clear();
  // The event is built and sent by hand instead of calling Show(), so the result depends on the
  // connection and not on a window appearing. HandleWindowEvent is synchronous, so seen can be
  // read at once.
  wxShowEvent show(frame->GetId(), true);
  show.SetEventObject(frame);
  frame->HandleWindowEvent(show);
  EXPECT_EQ(frame->seen, std::vector<std::string>{"onShow"});

  // Closing reaches onClose, whose skip lets the default destroy the window.
  frame->seen.clear();
  // Close() returns true when the close event was handled and not vetoed. The default handler only
  // schedules the deletion, so the frame can still be read in the checks that follow.
  EXPECT_TRUE(frame->Close());
  EXPECT_EQ(frame->seen, std::vector<std::string>{"onClose"});
  EXPECT_TRUE(frame->all_skipped);
  EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(frame));
  // Deletes the scheduled frame. The pointer must not be used after this, so the last check looks
  // at the global window list instead.
  testsupport::process_pending();
  EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
}

// Pins the base class's button handlers as having no visible effect of their own: no new window,
// no list entries, no changed width and no closing. Behaviour belongs in overrides.
TEST(Events, ButtonsOfABareFrameDoNothing) {
  auto* frame = new WXFrame(nullptr);
  for (wxWindow* b : {(wxWindow*)frame->m_buttonGetOdinWin, (wxWindow*)frame->m_buttonResetSize,
                      (wxWindow*)frame->m_buttonSaveDicoSid, (wxWindow*)frame->m_buttonStartBotamOcr})
    testsupport::send_command(b, wxEVT_BUTTON);
  // Processed before counting, so a window or a deletion that a handler had merely queued would
  // show up in the checks.
  testsupport::process_pending();
  EXPECT_EQ(wxTopLevelWindows.GetCount(), 1u);  // no dialog, no other window
  EXPECT_EQ(frame->m_choiceOdin->GetCount(), 0u);
  EXPECT_EQ(utf8(frame->m_textCtrlWinWidth->GetValue()), "2048");
  EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(frame));
  // Comes after every check that reads the frame, since processing the pending work then deletes
  // it.
  frame->Close();
  testsupport::process_pending();
  EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
}

}  // namespace

// A plain wxApp is enough, because the tests need only an initialised application object, reached
// through wxTheApp, and no application class of their own.
SERINDO_WX_TEST_MAIN(wxApp)
