// The main window's scan start and result delivery: the save-ID and start
// buttons with their guild access check, the preparation of the game window,
// and the delivery of a scan's records. GUI thread.
#include <wx/msgdlg.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "base/logging.h"
#include "base/server_id.h"
#include "base/text.h"
#include "game/ve_window.h"
#include "game/window_checks.h"
#include "shared/const_data.h"
#include "shared/const_key.h"
#include "store/ve_db.h"
#include "ui/delivery.h"
#include "ui/guild_access.h"
#include "ui/modal.h"
#include "ui/ve_frame.h"

namespace serindo {
namespace {

std::string trimmed_text(const wxTextCtrl* field) { return trim(field->GetValue().utf8_string()); }

}  // namespace

ScanController::Window VeFrame::scan_window() {
  ScanController::Window window;
  window.queue = [this](std::function<void()> call) { CallAfter(std::move(call)); };
  window.read_controls = [this] {
    std::pair<std::array<bool, cCHAP_COUNT>, int> values;
    const auto boxes = botam_pass_boxes();
    for (int i = 0; i < cCHAP_COUNT; ++i) values.first[i] = boxes[i]->GetValue();
    values.second = m_choiceCharacChap->GetSelection();
    return values;
  };
  window.update_status_bar = [this] { update_status_bar(); };
  window.deliver = [this](std::vector<BotamRecord> botam_list) { set_guild_interval_boss_time(std::move(botam_list)); };
  window.report_failure = [](const std::string& reason) {
    show(error_message(std::string(cMSG_BOTAM_SCAN_FAILED) + "\n" + reason));
  };
  return window;
}

void VeFrame::update_status_bar() { m_statusBar->SetStatusText(wxEmptyString); }

void VeFrame::run_store_completions() { m_store->run_completions(); }

void VeFrame::onClickSaveDicoSid(wxCommandEvent& event) {
  const std::optional<DiscordServerId> server_id = DiscordServerId::from_text(trimmed_text(m_textCtrlDicoSid));
  if (!server_id) {
    show(notice_message(cMSG_INVALID_DISCORD_SERVER_ID));
  } else {
    m_store->post([this, store = db.get(), id = *server_id]() -> StoreThread::Completion {
      GuildLookup guild = look_up_guild(*store, id);
      return [this, id, guild = std::move(guild)] { on_save_id_looked_up(id, guild); };
    });
  }
  WXFrame::onClickSaveDicoSid(event);
}

void VeFrame::on_save_id_looked_up(const DiscordServerId& server_id, GuildLookup guild) {
  if (guild.status == GuildLookup::Status::kFound) {
    LOG_INFO("{}", guild.guild.fields_for_log);  // without the approval code
    m_userSetting[kUS_DISCORD_SERVER_ID] = server_id.number();
    save_user_setting();
  } else if (guild.status == GuildLookup::Status::kUnreachable) {
    // Not a missing guild: its registration cannot be read now.
    show(error_message(cMSG_GUILD_SERVER_UNREACHABLE));
  } else {
    LOG_DEBUG("{}", cLOG_GUILD_INFO_NONE);
    show(notice_message(cMSG_REGISTER_GUILD_IN_DISCORD));
  }
}

void VeFrame::onClickStartBotamOcr(wxCommandEvent& event) {
  const std::optional<DiscordServerId> server_id = DiscordServerId::from_text(trimmed_text(m_textCtrlDicoSid));
  const std::string approval_code = trimmed_text(m_textCtrlApprovalCode);
  if (!server_id) {
    show(notice_message(cMSG_INVALID_DISCORD_SERVER_ID));
  } else {
    // The game window the user chose when pressing start is the scan's.
    const int odin_index = m_choiceOdin->GetSelection();
    m_store->post([this, store = db.get(), id = *server_id, approval_code, odin_index]() -> StoreThread::Completion {
      const GuildAccess access = check_guild_access(*store, id, approval_code);
      return [this, access, odin_index] { on_start_checked(access, odin_index); };
    });
  }
  WXFrame::onClickStartBotamOcr(event);
}

void VeFrame::on_start_checked(GuildAccess access, int odin_index) {
  if (auto refusal = guild_access_refusal(access)) {
    show(*refusal);
  } else if (!m_closing) {
    start_scan(odin_index);
  }
}

void VeFrame::start_scan(int odin_index) {
  std::optional<std::string> refusal;
  try {
    auto [window, active] = serindo::check_odin_window(odin_index, true);
    (void)active;
    const int width = wxAtoi(m_textCtrlWinWidth->GetValue());
    const int height = wxAtoi(m_textCtrlWinHeight->GetValue());
    // Moved, then resized; a window that is not at the size and place
    // afterwards is not clicked into. The fields read "0" at an unsupported
    // resolution, where the scan ends by itself before any click.
    if (window && width > 0 && height > 0) refusal = prepare_odin_window(*window, {width, height});
  } catch (const std::exception& e) {
    // The game window went away: the scan's own look-up meets the same and
    // ends it.
    LOG_ERROR("{}{}", cLOG_BOTAM_CHECK_FAILED, e.what());
  }
  if (refusal) {
    LOG_ERROR("{}{}", cLOG_BOTAM_CHECK_FAILED, *refusal);
    show(error_message(std::string(cMSG_BOTAM_SCAN_FAILED) + "\n" + *refusal));
    return;
  }
  m_scan.start(odin_index);
}

void VeFrame::set_guild_interval_boss_time(std::vector<BotamRecord> botam_list) {
  if (!m_checkBoxSendDiscord->GetValue()) {
    show(deliver_to_clipboard(botam_list));
    return;
  }
  const std::string sid = trimmed_text(m_textCtrlDicoSid);
  const std::string approval_code = trimmed_text(m_textCtrlApprovalCode);
  VeDB* store = db.get();
  if (m_closing) {
    // The window goes once this returns: the store calls already under way
    // end and tell their outcome first, then this delivery.
    m_store->finish();
    show(m_store->call([&] { return deliver_to_store(*store, sid, approval_code, std::move(botam_list)); }));
    return;
  }
  m_store->post([store, sid, approval_code, list = std::move(botam_list)]() mutable -> StoreThread::Completion {
    const Message message = deliver_to_store(*store, sid, approval_code, std::move(list));
    return [message] { show(message); };
  });
}

}  // namespace serindo
