// The main window's scan start and result delivery.
#include "ui/ve_frame.h"

namespace serindo {

void VeFrame::onClickSaveDicoSid(wxCommandEvent& event) { WXFrame::onClickSaveDicoSid(event); }

void VeFrame::onClickStartBotamOcr(wxCommandEvent& event) { WXFrame::onClickStartBotamOcr(event); }

void VeFrame::set_guild_interval_boss_time(std::vector<Value> /*botam_list*/) {}

void VeFrame::copy_boss_time_string_to_clipboard(std::vector<Value>& /*botam_list*/) {}

void VeFrame::start_botam_thread(int odin_index) {
  stop_botam_thread();
  m_botamCheckThread = std::make_unique<VeBotamCheckThread>(*this, odin_index);
  m_botamCheckThread->start_botam_check();
}

void VeFrame::stop_botam_thread() {
  if (!m_botamCheckThread) return;
  m_botamCheckThread->stop_botam_check();
  m_botamCheckThread.reset();
}

}  // namespace serindo
