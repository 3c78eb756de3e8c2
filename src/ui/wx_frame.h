#pragma once

// The layout of the program's only window: frame properties, every control
// with its label, size and initial state, the sizers, the notebook page, the
// status bar and the event bindings. No behaviour: each of the eleven handlers
// only skips its event; VeFrame derives from this class and overrides them.
//
// Threads: the GUI thread only: every control is created, read and written on
// it.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <array>

#include "shared/const_data.h"

namespace serindo {

class WXFrame : public wxFrame {
 public:
  explicit WXFrame(wxWindow* parent);
  ~WXFrame() override = default;

  // The game-window box (box 1).
  wxChoice* m_choiceOdin = nullptr;
  wxButton* m_buttonGetOdinWin = nullptr;
  wxStaticText* m_staticText11 = nullptr;
  wxTextCtrl* m_textCtrlWinWidth = nullptr;
  wxTextCtrl* m_textCtrlWinHeight = nullptr;
  wxButton* m_buttonResetSize = nullptr;
  wxStaticText* m_staticTextSpace = nullptr;

  // The notebook (box 2) and its only page.
  wxNotebook* m_notebook = nullptr;
  wxPanel* m_panelBotam = nullptr;
  wxStaticText* m_staticText19 = nullptr;
  // Chapter pass flags 0 to 8 (checked = not scanned); 99 is the dungeon.
  wxCheckBox* m_checkBoxBotam1 = nullptr;
  wxCheckBox* m_checkBoxBotam2 = nullptr;
  wxCheckBox* m_checkBoxBotam3 = nullptr;
  wxCheckBox* m_checkBoxBotam4 = nullptr;
  wxCheckBox* m_checkBoxBotam5 = nullptr;
  wxCheckBox* m_checkBoxBotam6 = nullptr;
  wxCheckBox* m_checkBoxBotam7 = nullptr;
  wxCheckBox* m_checkBoxBotam8 = nullptr;
  wxCheckBox* m_checkBoxBotam99 = nullptr;
  wxStaticText* m_staticText20 = nullptr;
  wxStaticText* m_staticText91 = nullptr;
  wxChoice* m_choiceCharacChap = nullptr;
  wxStaticText* m_staticText9 = nullptr;
  wxCheckBox* m_checkBoxSendDiscord = nullptr;
  wxStaticText* m_staticText24 = nullptr;
  wxTextCtrl* m_textCtrlDicoSid = nullptr;
  wxButton* m_buttonSaveDicoSid = nullptr;
  wxStaticText* m_staticText10 = nullptr;
  wxTextCtrl* m_textCtrlApprovalCode = nullptr;
  wxStaticText* m_staticText21 = nullptr;
  wxStaticText* m_staticText22 = nullptr;
  wxButton* m_buttonStartBotamOcr = nullptr;
  // Our addition: sends the records of a failed delivery again; hidden
  // while none are kept.
  wxButton* m_buttonResendBotam = nullptr;

  wxStatusBar* m_statusBar = nullptr;

  // The nine chapter pass boxes in flag order: m_checkBoxBotam1 to
  // m_checkBoxBotam8, then m_checkBoxBotam99.
  std::array<wxCheckBox*, cCHAP_COUNT> botam_pass_boxes() const;

  // Each only skips the event, so the toolkit's default processing still
  // happens (for the close event: destroying the window). Overrides do their
  // work and then call these.
  virtual void onClose(wxCloseEvent& event) { event.Skip(); }
  virtual void onShow(wxShowEvent& event) { event.Skip(); }
  virtual void onChoiceOdinWin(wxCommandEvent& event) { event.Skip(); }
  virtual void onClickGetOdinWin(wxCommandEvent& event) { event.Skip(); }
  virtual void onClickResetSize(wxCommandEvent& event) { event.Skip(); }
  virtual void onCheckBoxBotam(wxCommandEvent& event) { event.Skip(); }
  virtual void onChoiceCharacChap(wxCommandEvent& event) { event.Skip(); }
  virtual void onCheckBoxSendDicobot(wxCommandEvent& event) { event.Skip(); }
  virtual void onClickSaveDicoSid(wxCommandEvent& event) { event.Skip(); }
  virtual void onClickStartBotamOcr(wxCommandEvent& event) { event.Skip(); }
  virtual void onClickResendBotam(wxCommandEvent& event) { event.Skip(); }

 private:
  // The builders, in the constructor's order; each creates its controls
  // (the tab order) and adds them to the sizer it is given.
  void add_game_window_box(wxSizer* bSizer);      // box 1: choosing and sizing the game window
  void add_box_space(wxSizer* bSizer);            // between the boxes
  void add_notebook_box(wxSizer* bSizer);         // box 2, with its page:
  void add_botam_page();                          // the boss-time page, in three parts:
  void add_chapter_settings(wxSizer* bSizer30);   // the pass boxes and the chapter choice
  void add_delivery_settings(wxSizer* bSizer30);  // where the records go
  void add_help_and_start(wxSizer* bSizer30);     // the help text and the start button
  // Binds every event to its virtual handler.
  void bind_handlers();
};

}  // namespace serindo
