#include "recognition/botam_check_thread.h"

#include <exception>

#include "app/logging.h"
#include "shared/const_data.h"

namespace serindo {

VeBotamCheckThread::VeBotamCheckThread(BotamScanHost& host, int odin_index) : frame(host), odin_index_(odin_index) {}

VeBotamCheckThread::~VeBotamCheckThread() { stop_botam_check(); }

void VeBotamCheckThread::start_botam_check() {
  stop_thread = false;
  running_ = true;
  botam_check_thread.emplace([this] { do_botam_check(); });
}

void VeBotamCheckThread::stop_botam_check() {
  stop_thread = true;
  if (botam_check_thread) {
    if (botam_check_thread->joinable()) botam_check_thread->join();
    botam_check_thread.reset();
  }
}

void VeBotamCheckThread::do_botam_check() {
  // An exception leaving a std::thread would end the process: the scan ends
  // here instead, and the program runs on.
  try {
    scan();
  } catch (const std::exception& e) {
    LOG_ERROR("{}{}", cLOG_BOTAM_CHECK_FAILED, e.what());
  } catch (...) {
    LOG_ERROR("{}?", cLOG_BOTAM_CHECK_FAILED);
  }
  running_ = false;
}

// The scan steps arrive with the game window access and the layout tables;
// until then a scan ends at once, as it does without a game window.
void VeBotamCheckThread::scan() {
  (void)odin_index_;
  frame.queue_update_status_bar();
}

}  // namespace serindo
