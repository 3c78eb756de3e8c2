// The main window's scan start and result delivery: the guild access check,
// the save-ID and start buttons, the delivery of a scan's records to the
// store or the clipboard, and the ownership of the scan worker. GUI thread.
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/msgdlg.h>

#include <cstdint>
#include <exception>
#include <string>
#include <thread>

#include "base/logging.h"
#include "base/server_id.h"
#include "base/text.h"
#include "game/ve_window.h"
#include "recognition/local_datetime.h"
#include "shared/const_data.h"
#include "shared/const_key.h"
#include "store/ve_db.h"
#include "ui/botam_timetable_text.h"
#include "ui/modal.h"
#include "ui/user_setting.h"
#include "ui/ve_frame.h"

namespace serindo {
namespace {

void notice(const char* text) { show_message(text, cMESSAGE_BOX_TITLE, wxOK | wxICON_INFORMATION); }

std::string trimmed_text(const wxTextCtrl* field) { return trim(field->GetValue().utf8_string()); }

// The server ID typed in the field (trimmed), or absent when it is not one.
std::optional<DiscordServerId> server_id_of(const wxTextCtrl* field) {
  return DiscordServerId::from_text(field->GetValue().utf8_string());
}

bool is_approval_code_form(const std::string& code) {
  if (code.size() != 6) return false;
  for (char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

// The guild access check: the code's form, the guild document, its code.
// Shows the failure's message; true when the check passes.
bool guild_access_check(VeDB& db, const DiscordServerId& server_id, const std::string& approval_code) {
  if (!is_approval_code_form(approval_code)) {
    notice(cMSG_INVALID_APPROVAL_CODE);
    return false;
  }
  const StoreResult<Value> guild = db.get_odin_guild_info(server_id);
  if (!guild || !guild->is_object()) {
    notice(cMSG_REGISTER_GUILD_IN_DISCORD);
    return false;
  }
  auto it = guild->find(kFLD_APPROVAL_CODE);
  if (it == guild->end() || it->is_null() || (it->is_string() && it->get<std::string>().empty())) {
    notice(cMSG_GET_APPROVAL_CODE_IN_DISCORD);
    return false;
  }
  if (!it->is_string() || it->get<std::string>() != approval_code) {
    notice(cMSG_NOT_MATCH_APPROVAL_CODE);
    return false;
  }
  return true;
}

}  // namespace

void VeFrame::onClickSaveDicoSid(wxCommandEvent& event) {
  const std::optional<DiscordServerId> sid = server_id_of(m_textCtrlDicoSid);
  if (!sid) {
    notice(cMSG_INVALID_DISCORD_SERVER_ID);
  } else {
    const StoreResult<Value> guild = db->get_odin_guild_info(*sid);
    if (guild) {
      Value shown = *guild;
      if (shown.is_object()) shown.erase(kFLD_APPROVAL_CODE);  // the guild's secret stays out of the log
      LOG_INFO("{}", shown.dump(-1, ' ', false, Value::error_handler_t::replace));
      m_userSetting[kUS_DISCORD_SERVER_ID] = sid->number();
      save_user_setting();
    } else {
      LOG_DEBUG("{}", cLOG_GUILD_INFO_NONE);
      notice(cMSG_REGISTER_GUILD_IN_DISCORD);
    }
  }
  WXFrame::onClickSaveDicoSid(event);
}

void VeFrame::onClickStartBotamOcr(wxCommandEvent& event) {
  const std::optional<DiscordServerId> sid = server_id_of(m_textCtrlDicoSid);
  const std::string approval_code = trimmed_text(m_textCtrlApprovalCode);
  if (!sid) {
    notice(cMSG_INVALID_DISCORD_SERVER_ID);
  } else if (guild_access_check(*db, *sid, approval_code)) {
    const int odin_index = m_choiceOdin->GetSelection();
    try {
      auto [window, active] = serindo::check_odin_window(odin_index, true);
      (void)active;
      if (window) {
        const int width = wxAtoi(m_textCtrlWinWidth->GetValue());
        const int height = wxAtoi(m_textCtrlWinHeight->GetValue());
        window->resize(width, height);
        window->move(10, 10);
      }
    } catch (const std::exception& e) {
      // The game window went away or refused: the scan's own look-up meets
      // the same and ends it.
      LOG_ERROR("{}{}", cLOG_BOTAM_CHECK_FAILED, e.what());
    }
    start_botam_thread(odin_index);
  }
  WXFrame::onClickStartBotamOcr(event);
}

void VeFrame::set_guild_interval_boss_time(std::vector<BotamRecord> botam_list) {
  if (!m_checkBoxSendDiscord->GetValue()) {
    if (copy_boss_time_string_to_clipboard(botam_list))
      notice(cMSG_BOSSTIME_COPIED_TO_CLIPBOARD);
    else
      show_message(cMSG_BOSSTIME_COPY_TO_CLIPBOARD_FAILED, cERROR_TITLE, wxOK | wxICON_ERROR);
    return;
  }
  const std::optional<DiscordServerId> sid = server_id_of(m_textCtrlDicoSid);
  if (!sid) {
    notice(cMSG_INVALID_DISCORD_SERVER_ID);
    return;
  }
  if (!guild_access_check(*db, *sid, trimmed_text(m_textCtrlApprovalCode))) return;
  if (db->set_guild_interval_boss_time(*sid, botam_list)) {
    notice(cMSG_SENT_TO_DISCORD_BOT);
  } else {
    // The batch is all or nothing: nothing reached the guild's area.
    show_message(cMSG_SEND_TO_DISCORD_BOT_FAILED, cERROR_TITLE, wxOK | wxICON_ERROR);
  }
}

bool VeFrame::copy_boss_time_string_to_clipboard(std::vector<BotamRecord>& botam_list) {
  const std::string text = botam_timetable_text(botam_list, local_now());
  if (botam_list.empty()) return true;
  wxClipboard* clipboard = wxTheClipboard;
  if (!clipboard->Open()) {
    LOG_ERROR("{}", cMSG_BOSSTIME_COPY_TO_CLIPBOARD_FAILED);
    return false;
  }
  const bool done = clipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
#ifdef __WXMSW__
  // Hand the text over to the system, so it stays on the clipboard after the
  // program has ended.
  if (done) clipboard->Flush();
#endif
  clipboard->Close();
  if (!done) LOG_ERROR("{}", cMSG_BOSSTIME_COPY_TO_CLIPBOARD_FAILED);
  return done;
}

void VeFrame::start_botam_thread(int odin_index) {
  stop_botam_thread();
  m_botamCheckThread = std::make_unique<VeBotamCheckThread>(*this, odin_index, platform::desktop());
  m_botamCheckThread->start_botam_check();
}

void VeFrame::stop_botam_thread() {
  if (!m_botamCheckThread) return;
  // A scan that waits for its snapshot would wait for this thread forever:
  // answer it from here until the scan has ended.
  while (m_botamCheckThread->is_running()) {
    bool pending = false;
    {
      std::lock_guard lock(m_gui_lock);
      pending = m_pending_snapshot != nullptr;
    }
    if (pending) read_gui_values_for_ocr();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_botamCheckThread->stop_botam_check();
  m_botamCheckThread.reset();
}

}  // namespace serindo
