/*
 * Builds the main window's controls and layout, and routes their events to virtual handlers that a
 * derived window such as VeFrame overrides. The constructor runs the add_ functions top to bottom;
 * each creates controls, stores them in members and hangs a sizer on the one passed in. Event
 * binding comes last, because it goes through those members. The pass boxes are tied together by
 * one index, which picks the label, the member, the default and the row. VeFrame reads and sets
 * the same members directly, so their starting values and order matter outside this code.
 */
#include "ui/wx_frame.h"

#include <wx/font.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "shared/const_data.h"

namespace serindo {
namespace {

// Decodes the text as UTF-8 whatever the system locale is; the plain wxString constructor would
// use the locale's encoding and could garble the Korean labels. FromUTF8 gives an empty string for
// invalid UTF-8, so a wrongly encoded literal shows up as a missing label.
wxString u8(const char* text) { return wxString::FromUTF8(text); }

// The help text under the chapter settings: ten lines, no line break at the end.
constexpr const char* kHelpText =
    "- \"관리자권한\"으로 실행해야 합니다.\n"
    "- 최소 6챕(니플하임)까지는 진출한 캐릭을 사용해야 합니다.\n"
    "- 정상 작동을 위한 최소 윈도우 해상도\n"
    "   : 가로 2048 이상, 세로 1280 이상\n"
    "- 반드시 디스플레이설정에서 배율 100%로 설정 후 오딘을 실행해야 합니다.\n"
    "- 오딘 환경설정에서 사용자인터페이스 배율을 0.8로 해야 합니다.\n"
    "- 자동인식 도중 멈추려면 마우스를 화면의 좌상단 모퉁이로 이동해 주세요.\n"
    "- '승인코드'는 디스코드에서 세린도에게 '승인코드'명령으로 받을 수 있습니다.\n"
    "   (한번 받은 승인코드는 다시 받을 때까지 유효합니다.)\n"
    "- 마우스가 자동으로 움직이면서 자동인식하는 동안은 마우스 작동 금지.";

// The chapters in game order, then the dungeon: the labels of the nine pass
// boxes; the first eight are also the entries of the chapter choice (the
// highest chapter a character can reach).
constexpr std::array<const char*, cCHAP_COUNT> kPassLabels = {
    "미드가르드", "요툰하임", "니다벨리르", "알브하임", "무스펠하임", "아스가르드", "니플하임", "바나하임", "던전"};

// The fields of the nine pass boxes, in flag order.
constexpr std::array<wxCheckBox * WXFrame::*, cCHAP_COUNT> kPassBoxes = {
    &WXFrame::m_checkBoxBotam1, &WXFrame::m_checkBoxBotam2, &WXFrame::m_checkBoxBotam3,
    &WXFrame::m_checkBoxBotam4, &WXFrame::m_checkBoxBotam5, &WXFrame::m_checkBoxBotam6,
    &WXFrame::m_checkBoxBotam7, &WXFrame::m_checkBoxBotam8, &WXFrame::m_checkBoxBotam99};

// The first row holds the first four chapters, the second row the rest.
constexpr int kPassBoxesInFirstRow = 4;

// Takes the label as raw UTF-8 and converts it here, so callers must not wrap it in u8 themselves.
// The parent window owns the new box and deletes it. SetValue raises no checkbox event, so setting
// the starting state never reaches onCheckBoxBotam or onCheckBoxSendDicobot.
wxCheckBox* check_box(wxWindow* parent, const char* label, bool checked) {
  auto* box = new wxCheckBox(parent, wxID_ANY, u8(label), wxDefaultPosition, wxDefaultSize, 0);
  box->SetValue(checked);
  return box;
}

}  // namespace

WXFrame::WXFrame(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, u8(cAPP_TITLE), wxDefaultPosition, wxSize(480, 720),
              wxCAPTION | wxCLOSE_BOX | wxTAB_TRAVERSAL) {
  // The smallest and largest size are the same, so the window stays at 480 by 720 and the contents
  // have to fit into it; a longer label or a new row has no room to grow the window.
  SetSizeHints(wxSize(480, 720), wxSize(480, 720));
  // Set before any control is created, because children take over their parent's font at creation.
  SetFont(wxFont(9, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, u8("맑은 고딕")));
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));

  // The controls in tab order, top to bottom.
  wxBoxSizer* bSizer = new wxBoxSizer(wxVERTICAL);
  add_game_window_box(bSizer);
  add_box_space(bSizer);
  add_notebook_box(bSizer);
  SetSizer(bSizer);
  Layout();
  m_statusBar = CreateStatusBar(1, wxSTB_SIZEGRIP, wxID_ANY);

  Centre(wxBOTH);
  // Last, since it dereferences the control members that the add_ functions fill.
  bind_handlers();
}

void WXFrame::add_game_window_box(wxSizer* bSizer) {
  wxStaticBoxSizer* sbSizerSelectOdin =
      new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, u8(" 오딘 클라이언트 선택 ")), wxVERTICAL);
  // The controls are made as children of the static box, not of the frame; the sizer only places
  // them and does not become their parent.
  wxStaticBox* box1 = sbSizerSelectOdin->GetStaticBox();

  wxBoxSizer* bSizer15 = new wxBoxSizer(wxHORIZONTAL);
  // Starts without entries, so GetSelection gives wxNOT_FOUND until the list is filled and an
  // entry is selected. VeFrame hands that index on to the window check as it is.
  m_choiceOdin = new wxChoice(box1, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxArrayString(), 0);
  bSizer15->Add(m_choiceOdin, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  m_buttonGetOdinWin = new wxButton(box1, wxID_ANY, u8("오딘창 다시 찾기"), wxDefaultPosition, wxDefaultSize, 0);
  bSizer15->Add(m_buttonGetOdinWin, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  sbSizerSelectOdin->Add(bSizer15, 1, wxEXPAND, 5);

  wxBoxSizer* bSizer11 = new wxBoxSizer(wxHORIZONTAL);
  m_staticText11 = new wxStaticText(box1, wxID_ANY, u8("윈도우크기"), wxDefaultPosition, wxSize(80, -1), 0);
  // A width of -1 turns wrapping off, here and for the other texts: lines break only where the
  // label itself has a line break.
  m_staticText11->Wrap(-1);
  bSizer11->Add(m_staticText11, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  // VeFrame::start_scan reads this field and the height back with wxAtoi, and prepares the game
  // window only when both are above 0. They must therefore hold plain numbers: "2048" gives 2048,
  // while text without a leading number gives 0 and skips the preparation. Both are disabled so
  // that only the program changes them.
  m_textCtrlWinWidth = new wxTextCtrl(box1, wxID_ANY, "2048", wxDefaultPosition, wxSize(40, -1), 0);
  m_textCtrlWinWidth->Enable(false);
  bSizer11->Add(m_textCtrlWinWidth, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  m_textCtrlWinHeight = new wxTextCtrl(box1, wxID_ANY, "1280", wxDefaultPosition, wxSize(40, -1), 0);
  m_textCtrlWinHeight->Enable(false);
  bSizer11->Add(m_textCtrlWinHeight, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  m_buttonResetSize = new wxButton(box1, wxID_ANY, u8("오딘창 크기조정"), wxDefaultPosition, wxDefaultSize, 0);
  bSizer11->Add(m_buttonResetSize, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  sbSizerSelectOdin->Add(bSizer11, 0, wxEXPAND, 5);

  // Proportion 0 keeps this box at its natural height. The border of 5 has no effect without wxALL
  // or a side flag, as in the other calls that pass wxEXPAND alone.
  bSizer->Add(sbSizerSelectOdin, 0, wxEXPAND, 5);
}

void WXFrame::add_box_space(wxSizer* bSizer) {
  wxBoxSizer* bSizerSpace1 = new wxBoxSizer(wxHORIZONTAL);
  // An empty text serves as the gap between the two boxes.
  m_staticTextSpace = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
  m_staticTextSpace->Wrap(-1);
  bSizerSpace1->Add(m_staticTextSpace, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  bSizer->Add(bSizerSpace1, 0, wxEXPAND, 5);
}

void WXFrame::add_notebook_box(wxSizer* bSizer) {
  wxStaticBoxSizer* sbSizerNotebook = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxEmptyString), wxVERTICAL);
  wxStaticBox* box2 = sbSizerNotebook->GetStaticBox();

  m_notebook = new wxNotebook(box2, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
  // Needs m_notebook to exist already, as it becomes the page's parent.
  add_botam_page();

  sbSizerNotebook->Add(m_notebook, 1, wxEXPAND | wxALL, 5);
  // The only item of the window's sizer with a proportion above 0, so it takes all the height the
  // others leave.
  bSizer->Add(sbSizerNotebook, 1, wxEXPAND, 5);
}

void WXFrame::add_botam_page() {
  // Created before the settings are added, because each of the functions below uses m_panelBotam
  // as the parent of its controls. Their call order is also the tab order within the page.
  m_panelBotam = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  wxBoxSizer* bSizer30 = new wxBoxSizer(wxVERTICAL);
  add_chapter_settings(bSizer30);
  add_delivery_settings(bSizer30);
  // An empty stretching item that pushes the help text and the start button to the bottom. It
  // shares the spare height with the chapter choice row, which also has proportion 1.
  bSizer30->Add(0, 0, 1, wxEXPAND, 5);
  add_help_and_start(bSizer30);

  m_panelBotam->SetSizer(bSizer30);
  m_panelBotam->Layout();
  bSizer30->Fit(m_panelBotam);
  m_notebook->AddPage(m_panelBotam, u8("보스시간표 자동인식"), false);
}

void WXFrame::add_chapter_settings(wxSizer* bSizer30) {
  wxPanel* panel = m_panelBotam;
  m_staticText19 =
      new wxStaticText(panel, wxID_ANY, u8("보스시간 인식하지 않을 챕터만 체크"), wxDefaultPosition, wxDefaultSize, 0);
  m_staticText19->Wrap(-1);
  bSizer30->Add(m_staticText19, 0, wxALL, 5);

  wxBoxSizer* bSizer311 = new wxBoxSizer(wxHORIZONTAL);
  wxBoxSizer* bSizer32 = new wxBoxSizer(wxHORIZONTAL);
  for (int i = 0; i < cCHAP_COUNT; ++i) {
    // A reference to the member itself, so the assignment below fills m_checkBoxBotam1 and its
    // fellows. Index 0 to 3 go to the first row and 4 to 8 to the second; index 8 is the dungeon,
    // held in m_checkBoxBotam99. If cCHAP_COUNT grows, kPassLabels and kPassBoxes each need a new
    // entry: a missing one still compiles, but as a null that must not be used here.
    wxCheckBox*& box = this->*kPassBoxes[i];
    box = check_box(panel, kPassLabels[i], cDEFAULT_BOTAM_PASS[i]);
    (i < kPassBoxesInFirstRow ? bSizer311 : bSizer32)->Add(box, 0, wxALL, 5);
  }
  bSizer30->Add(bSizer311, 0, wxEXPAND, 5);
  bSizer30->Add(bSizer32, 0, wxEXPAND, 5);

  wxBoxSizer* bSizer331 = new wxBoxSizer(wxVERTICAL);
  m_staticText20 = new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
  m_staticText20->Wrap(-1);
  bSizer331->Add(m_staticText20, 0, wxALL, 5);
  bSizer30->Add(bSizer331, 0, wxEXPAND, 5);

  wxBoxSizer* bSizer151 = new wxBoxSizer(wxHORIZONTAL);
  m_staticText91 =
      new wxStaticText(panel, wxID_ANY, u8("캐릭터가 갈 수 있는 최대 챕터 : "), wxDefaultPosition, wxDefaultSize, 0);
  m_staticText91->Wrap(-1);
  bSizer151->Add(m_staticText91, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  wxArrayString chapters;
  // Stops before the dungeon, which is no chapter to reach. Entry numbers equal label indexes, and
  // onChoiceCharacChap stores the number itself, so reordering the labels would change what a
  // saved setting means.
  for (int i = 0; i < cDUNGEON_CHAP_INDEX; ++i) chapters.Add(u8(kPassLabels[i]));
  m_choiceCharacChap = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxSize(150, -1), chapters, 0);
  m_choiceCharacChap->SetSelection(cDEFAULT_MAX_CHARAC_CHAP);
  bSizer151->Add(m_choiceCharacChap, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  bSizer30->Add(bSizer151, 1, wxEXPAND, 5);

  m_staticText9 = new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
  m_staticText9->Wrap(-1);
  bSizer30->Add(m_staticText9, 0, wxALL, 5);
}

void WXFrame::add_delivery_settings(wxSizer* bSizer30) {
  wxPanel* panel = m_panelBotam;
  wxBoxSizer* bSizer36 = new wxBoxSizer(wxVERTICAL);
  // Read when a scan's records arrive, not when the scan starts, so a change made during the scan
  // still decides between sending and the clipboard.
  m_checkBoxSendDiscord = check_box(panel, "세린도에게 전송(끄면 클립보드에 저장됩니다)", true);
  bSizer36->Add(m_checkBoxSendDiscord, 0, wxALL, 5);

  wxBoxSizer* bSizer38 = new wxBoxSizer(wxHORIZONTAL);
  m_staticText24 = new wxStaticText(panel, wxID_ANY, u8("디코서버ID"), wxDefaultPosition, wxDefaultSize, 0);
  m_staticText24->Wrap(-1);
  bSizer38->Add(m_staticText24, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  m_textCtrlDicoSid = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(200, -1), 0);
  bSizer38->Add(m_textCtrlDicoSid, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  m_buttonSaveDicoSid = new wxButton(panel, wxID_ANY, u8("ID저장"), wxDefaultPosition, wxDefaultSize, 0);
  bSizer38->Add(m_buttonSaveDicoSid, 0, wxALL, 5);
  bSizer36->Add(bSizer38, 0, wxEXPAND, 5);

  wxBoxSizer* bSizer152 = new wxBoxSizer(wxHORIZONTAL);
  m_staticText10 = new wxStaticText(panel, wxID_ANY, u8("  승인코드 "), wxDefaultPosition, wxDefaultSize, 0);
  m_staticText10->Wrap(-1);
  bSizer152->Add(m_staticText10, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  // wxTE_PASSWORD masks only what is displayed; GetValue still returns the typed code, which
  // VeFrame reads afresh for each start and each delivery.
  m_textCtrlApprovalCode =
      new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
  bSizer152->Add(m_textCtrlApprovalCode, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  // Beside the code it checks with, hidden until a delivery failed and its
  // records are kept.
  m_buttonResendBotam = new wxButton(panel, wxID_ANY, u8(cLABEL_RESEND_BOTAM), wxDefaultPosition, wxDefaultSize, 0);
  // A sizer gives no room to a hidden control, which is why update_resend_control lays the panel
  // out again whenever it shows or hides this button.
  m_buttonResendBotam->Hide();
  bSizer152->Add(m_buttonResendBotam, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  bSizer36->Add(bSizer152, 1, wxEXPAND, 5);

  bSizer30->Add(bSizer36, 0, wxEXPAND, 5);
}

void WXFrame::add_help_and_start(wxSizer* bSizer30) {
  wxPanel* panel = m_panelBotam;
  wxBoxSizer* bSizer35 = new wxBoxSizer(wxVERTICAL);
  m_staticText21 = new wxStaticText(panel, wxID_ANY, u8(kHelpText), wxDefaultPosition, wxDefaultSize, 0);
  m_staticText21->Wrap(-1);
  bSizer35->Add(m_staticText21, 0, wxALL | wxEXPAND, 5);
  bSizer30->Add(bSizer35, 0, wxEXPAND, 5);

  wxBoxSizer* bSizer37 = new wxBoxSizer(wxVERTICAL);
  m_staticText22 = new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
  m_staticText22->Wrap(-1);
  bSizer37->Add(m_staticText22, 0, wxALL | wxEXPAND, 5);
  bSizer30->Add(bSizer37, 0, wxEXPAND, 5);

  wxBoxSizer* bSizer341 = new wxBoxSizer(wxVERTICAL);
  m_buttonStartBotamOcr =
      new wxButton(panel, wxID_ANY, u8("보스타임 자동인식 시작"), wxDefaultPosition, wxSize(200, 40), 0);
  bSizer341->Add(m_buttonStartBotamOcr, 0, wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 5);
  bSizer30->Add(bSizer341, 0, wxEXPAND, 5);
}

// Call once, after all controls exist: binding again would add a second call of each handler per
// event.
void WXFrame::bind_handlers() {
  // Bound to the virtual handlers, so a derived window's overrides get the events.
  Bind(wxEVT_CLOSE_WINDOW, &WXFrame::onClose, this);
  Bind(wxEVT_SHOW, &WXFrame::onShow, this);
  m_choiceOdin->Bind(wxEVT_CHOICE, &WXFrame::onChoiceOdinWin, this);
  m_buttonGetOdinWin->Bind(wxEVT_BUTTON, &WXFrame::onClickGetOdinWin, this);
  m_buttonResetSize->Bind(wxEVT_BUTTON, &WXFrame::onClickResetSize, this);
  // One handler serves all the pass boxes; VeFrame::onCheckBoxBotam finds the flag to change by
  // comparing the event's source with this same array.
  for (wxCheckBox* box : botam_pass_boxes()) box->Bind(wxEVT_CHECKBOX, &WXFrame::onCheckBoxBotam, this);
  m_choiceCharacChap->Bind(wxEVT_CHOICE, &WXFrame::onChoiceCharacChap, this);
  m_checkBoxSendDiscord->Bind(wxEVT_CHECKBOX, &WXFrame::onCheckBoxSendDicobot, this);
  m_buttonSaveDicoSid->Bind(wxEVT_BUTTON, &WXFrame::onClickSaveDicoSid, this);
  m_buttonStartBotamOcr->Bind(wxEVT_BUTTON, &WXFrame::onClickStartBotamOcr, this);
  m_buttonResendBotam->Bind(wxEVT_BUTTON, &WXFrame::onClickResendBotam, this);
}

// Valid only after add_chapter_settings has filled the members. The array is a copy, but its
// pointers are to the live boxes, which the window keeps owning. Position i is also the flag's
// position in the saved settings and in the values handed to the scan.
std::array<wxCheckBox*, cCHAP_COUNT> WXFrame::botam_pass_boxes() const {
  std::array<wxCheckBox*, cCHAP_COUNT> boxes{};
  for (int i = 0; i < cCHAP_COUNT; ++i) boxes[i] = this->*kPassBoxes[i];
  return boxes;
}

}  // namespace serindo
