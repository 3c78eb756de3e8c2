// The main window's settings file: loading it into the controls once, and
// saving at once whenever one of its controls changes, and telling the user,
// once, when it could not be read or cannot be written. GUI thread.
#include <string>
#include <utility>

#include "shared/const_data.h"
#include "shared/const_key.h"
#include "ui/modal.h"
#include "ui/user_setting.h"
#include "ui/ve_frame.h"

namespace serindo {

void VeFrame::load_user_setting() {
  const UserSettingValues values = m_user_setting_file.load(m_userSetting);
  // Set by the program, so the toolkit raises none of the handlers.
  const auto boxes = botam_pass_boxes();
  for (int i = 0; i < cCHAP_COUNT; ++i) boxes[i]->SetValue(values.botam_pass[i]);
  m_choiceCharacChap->SetSelection(values.max_charac_chap);
  m_checkBoxSendDiscord->SetValue(values.send_to_dico_bot);
  m_textCtrlDicoSid->ChangeValue(std::to_string(values.discord_server_id));
  // What loading found is told once the window is up, so that the box is
  // seen as this window's.
  m_user_setting_notice = m_user_setting_file.take_notice();
  if (!m_user_setting_notice.empty()) m_mailbox.post([this] { show_user_setting_notice(); });
}

void VeFrame::show_user_setting_notice() {
  if (m_user_setting_notice.empty()) return;
  const std::string notice = std::move(m_user_setting_notice);
  m_user_setting_notice.clear();
  show_message(notice, cWARNING_TITLE, wxOK | wxICON_WARNING);
}

void VeFrame::save_user_setting() {
  m_user_setting_file.save(m_userSetting);
  const std::string notice = m_user_setting_file.take_notice();
  if (!notice.empty()) show_message(notice, cWARNING_TITLE, wxOK | wxICON_WARNING);
}

void VeFrame::onCheckBoxBotam(wxCommandEvent& event) {
  const wxObject* source = event.GetEventObject();
  const auto boxes = botam_pass_boxes();
  for (int i = 0; i < cCHAP_COUNT; ++i) {
    if (source != boxes[i]) continue;
    Value& pass = m_userSetting[kUS_BOTAM_PASS];
    if (!pass.is_array() || pass.size() != static_cast<std::size_t>(cCHAP_COUNT))
      pass = default_user_setting()[kUS_BOTAM_PASS];
    pass[i] = boxes[i]->GetValue();
    save_user_setting();
    break;
  }
  WXFrame::onCheckBoxBotam(event);
}

void VeFrame::onChoiceCharacChap(wxCommandEvent& event) {
  const int selection = m_choiceCharacChap->GetSelection();
  if (selection != wxNOT_FOUND) {
    m_userSetting[kUS_MAX_CHARAC_CHAP] = selection;
    save_user_setting();
  }
  WXFrame::onChoiceCharacChap(event);
}

void VeFrame::onCheckBoxSendDicobot(wxCommandEvent& event) {
  m_userSetting[kUS_SEND_TO_WS] = m_checkBoxSendDiscord->GetValue();
  save_user_setting();
  WXFrame::onCheckBoxSendDicobot(event);
}

}  // namespace serindo
