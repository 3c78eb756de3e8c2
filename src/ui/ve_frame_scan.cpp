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
#include "relay/client/relay_mode.h"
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
  window.read_controls = [this] {
    std::pair<std::array<bool, cCHAP_COUNT>, int> values;
    const auto boxes = botam_pass_boxes();
    for (int i = 0; i < cCHAP_COUNT; ++i) values.first[i] = boxes[i]->GetValue();
    values.second = m_choiceCharacChap->GetSelection();
    return values;
  };
  window.update_status_bar = [this] { update_status_bar(); };
  window.deliver = [this](std::vector<BotamRecord> botam_list, std::chrono::system_clock::time_point scanned_at) {
    set_guild_interval_boss_time(std::move(botam_list), scanned_at);
  };
  window.report_failure = [this](const std::string& reason) {
    bring_outcome_forward();
    show(error_message(std::string(cMSG_BOTAM_SCAN_FAILED) + "\n" + reason));
  };
  // Posted by the worker just before it counts as ended: clicking() may
  // still be true here, and the outcome must come forward all the same.
  window.scan_ended = [this] {
    if (!std::exchange(m_outcome_forward_after_scan, false)) return;
    bring_window_forward();
  };
  return window;
}

void VeFrame::update_status_bar() { m_statusBar->SetStatusText(wxEmptyString); }

void VeFrame::bring_outcome_forward() {
  if (m_closing || !IsShown()) return;
  // The scan's close click still has to land on the game, which brings the
  // game back in front: the window comes forward once that click is done.
  if (m_scan.clicking()) {
    m_outcome_forward_after_scan = true;
    return;
  }
  bring_window_forward();
}

void VeFrame::bring_window_forward() {
  if (m_closing || !IsShown()) return;
  if (!m_front) {
    Raise();
    return;
  }
  const auto handle = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(GetHandle()));
  if (platform::bring_own_window_forward(*m_front, handle) == platform::FrontOutcome::kFlashed)
    LOG_INFO("{}", cLOG_OUTCOME_WINDOW_FLASHED);
}

void VeFrame::onClickSaveDicoSid(wxCommandEvent& event) {
  const std::optional<DiscordServerId> server_id = DiscordServerId::from_text(trimmed_text(m_textCtrlDicoSid));
  if (!server_id) {
    show(notice_message(cMSG_INVALID_DISCORD_SERVER_ID));
  } else {
    m_store->post([this, store = m_db.get(), id = *server_id]() -> StoreThread::Completion {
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
    show(error_message(with_cause(cMSG_GUILD_SERVER_UNREACHABLE, guild.error)));
  } else {
    LOG_DEBUG("{}", cLOG_GUILD_INFO_NONE);
    show(notice_message(cMSG_REGISTER_GUILD_IN_DISCORD));
  }
}

void VeFrame::onClickStartBotamOcr(wxCommandEvent& event) {
  const std::optional<DiscordServerId> server_id = DiscordServerId::from_text(trimmed_text(m_textCtrlDicoSid));
  const std::string approval_code = trimmed_text(m_textCtrlApprovalCode);
  if (!m_display_unsupported.empty()) {
    // The display changed to one the tables do not hold for; it is being
    // checked again and may come back.
    show_message(m_display_unsupported, cWARNING_TITLE, wxOK | wxICON_WARNING);
  } else if (m_deliveries_under_way > 0) {
    // The guild check would wait behind the delivery, which may be trying
    // the store again for a while: say so now instead.
    show(notice_message(cMSG_DELIVERY_UNDER_WAY));
  } else if (!server_id) {
    show(notice_message(cMSG_INVALID_DISCORD_SERVER_ID));
  } else {
    // The game window the user chose when pressing start is the scan's.
    const int odin_index = m_choiceOdin->GetSelection();
    m_store->post([this, store = m_db.get(), id = *server_id, approval_code, odin_index]() -> StoreThread::Completion {
      GuildCheck check = check_guild_access(*store, id, approval_code);
      return [this, check = std::move(check), odin_index, id, approval_code] {
        // In relay mode the scan's recognitions are asked for this guild.
        if (check.access == GuildAccess::kGranted) relay::set_scan_guild(id, approval_code);
        on_start_checked(check, odin_index);
      };
    });
  }
  WXFrame::onClickStartBotamOcr(event);
}

void VeFrame::on_start_checked(const GuildCheck& access, int odin_index) {
  if (auto refusal = guild_access_refusal(access)) {
    bring_outcome_forward();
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
    if (!window) {
      refusal = cMSG_NO_ODIN_WINDOW_CHOSEN;  // nothing chosen, or nothing found
    } else if (width > 0 && height > 0) {
      refusal = prepare_odin_window(*window, {width, height});
    }
  } catch (const std::exception& e) {
    // The game window went away: the scan's own look-up meets the same and
    // ends it.
    LOG_ERROR("{}{}", cLOG_BOTAM_CHECK_FAILED, e.what());
  }
  if (refusal) {
    LOG_ERROR("{}{}", cLOG_BOTAM_CHECK_FAILED, *refusal);
    bring_outcome_forward();
    show(error_message(std::string(cMSG_BOTAM_SCAN_FAILED) + "\n" + *refusal));
    return;
  }
  m_scan.start(odin_index);
}

void VeFrame::set_guild_interval_boss_time(std::vector<BotamRecord> botam_list,
                                           std::chrono::system_clock::time_point scanned_at) {
  // A newer scan's records: whatever an earlier delivery left kept is older.
  const UnsentBotam::Ticket ticket = m_unsent.sending_scan(scanned_at);
  update_resend_control();
  if (!m_checkBoxSendDiscord->GetValue()) {
    Message copied = deliver_to_clipboard(botam_list);
    bring_outcome_forward();
    show(copied);
    return;
  }
  send_to_store(ticket, std::move(botam_list));
}

void VeFrame::onClickResendBotam(wxCommandEvent& event) {
  if (auto kept = m_unsent.sending_again()) {
    LOG_INFO("{}{}", cLOG_RESENDING_UNSENT_BOTAM, kept->records.size());
    update_resend_control();
    send_to_store(kept->ticket, std::move(kept->records), kept->scanned_at);
  }
  WXFrame::onClickResendBotam(event);
}

void VeFrame::send_to_store(UnsentBotam::Ticket ticket, std::vector<BotamRecord> botam_list,
                            std::optional<std::chrono::system_clock::time_point> resend_of_scan) {
  const std::string sid = trimmed_text(m_textCtrlDicoSid);
  const std::string approval_code = trimmed_text(m_textCtrlApprovalCode);
  VeDB* store = m_db.get();
  // Also while the window closes: it waits for the outcome (onClose, or
  // close_down's finish of the store thread).
  ++m_deliveries_under_way;
  m_store->post([this, store, ticket, sid, approval_code, list = std::move(botam_list),
                 resend_of_scan]() mutable -> StoreThread::Completion {
    StoreDelivery delivery;
    try {
      delivery = deliver_to_store(*store, sid, approval_code, list, resend_of_scan);
    } catch (const std::exception& e) {
      // A fault of ours, not the store's answer: told, and the records
      // kept, since nothing says the store refused them.
      LOG_ERROR("{}{}", cLOG_BATCH_UPDATE_FAILED, e.what());
      delivery.message = error_message(with_cause(cMSG_SEND_TO_DISCORD_BOT_FAILED, e.what()));
      delivery.worth_resending = true;
    }
    return [this, ticket, delivery = std::move(delivery), list = std::move(list)]() mutable {
      on_store_delivery(ticket, std::move(delivery), std::move(list));
    };
  });
}

void VeFrame::on_store_delivery(UnsentBotam::Ticket ticket, StoreDelivery delivery,
                                std::vector<BotamRecord> botam_list) {
  --m_deliveries_under_way;
  const bool sent = delivery.sent;
  if (sent) {
    m_unsent.delivered(ticket);
  } else {
    m_unsent.not_delivered(ticket, std::move(botam_list), delivery.worth_resending);
  }
  Message message = std::move(delivery.message);
  if (m_closing) {
    discard_unsent_botam();  // nothing can send them any more
  } else if (delivery.worth_resending && m_unsent.has_records()) {
    message.text.append("\n").append(cMSG_BOTAM_KEPT_FOR_RESEND);
  }
  update_resend_control();
  bring_outcome_forward();
  show(message);
}

void VeFrame::discard_unsent_botam() {
  if (m_unsent.has_records()) LOG_ERROR("{}{}", cLOG_UNSENT_BOTAM_DISCARDED, m_unsent.discard());
}

void VeFrame::update_resend_control() {
  const bool shown = m_unsent.has_records() && !m_closing;
  if (m_buttonResendBotam->IsShown() != shown) {
    m_buttonResendBotam->Show(shown);
    m_panelBotam->Layout();
  }
  m_buttonResendBotam->Enable(shown && !m_unsent.resending());
}

}  // namespace serindo
