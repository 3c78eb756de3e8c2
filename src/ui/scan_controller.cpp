#include "ui/scan_controller.h"

#include <chrono>
#include <thread>
#include <utility>

namespace serindo {

ScanController::ScanController(Window window) : m_window(std::move(window)) {}

ScanController::~ScanController() { stop(); }

void ScanController::start(int odin_index) {
  stop();
  m_handed_over = false;
  m_botamCheckThread = std::make_unique<VeBotamCheckThread>(*this, odin_index, platform::desktop());
  m_botamCheckThread->start_botam_check();
}

void ScanController::stop() {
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

void ScanController::read_gui_values_for_ocr() {
  const auto [pass, max_charac_chap] = m_window.read_controls();
  std::lock_guard lock(m_gui_lock);
  for (int i = 0; i < cCHAP_COUNT; ++i) m_cb_botam_value[i] = pass[i];
  m_max_charac_chap = max_charac_chap;
  if (m_pending_snapshot) {
    m_pending_snapshot->set_value(snapshot_locked());
    m_pending_snapshot.reset();
  }
}

BotamScanHost::Snapshot ScanController::snapshot_locked() {
  Snapshot snapshot;
  for (int i = 0; i < cCHAP_COUNT; ++i) snapshot.pass[i] = m_cb_botam_value[i].value_or(false);
  snapshot.max_charac_chap = m_max_charac_chap;
  return snapshot;
}

// The worker's queued calls. The worker is stopped and waited for before the
// window is destroyed, and the toolkit drops wake-ups still queued to a
// destroyed window, so none runs on a window that is gone.
void ScanController::post(std::function<void()> call) {
  {
    std::lock_guard lock(m_queue_lock);
    m_queued.push_back(std::move(call));
  }
  m_window.queue([this] { run_queued(); });
}

void ScanController::run_queued() {
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(m_queue_lock);
      if (m_queued.empty()) return;
      next = std::move(m_queued.front());
      m_queued.pop_front();
    }
    next();
  }
}

void ScanController::queue_update_status_bar() {
  post([this] { m_window.update_status_bar(); });
}

void ScanController::queue_read_gui_values_for_ocr() {
  post([this] { read_gui_values_for_ocr(); });
}

std::future<BotamScanHost::Snapshot> ScanController::request_snapshot_locked() {
  m_pending_snapshot = std::make_unique<std::promise<Snapshot>>();
  std::future<Snapshot> answer = m_pending_snapshot->get_future();
  queue_read_gui_values_for_ocr();
  return answer;
}

void ScanController::queue_set_guild_interval_boss_time(std::vector<BotamRecord> botam_list) {
  // std::function needs a copyable call: the list travels in a shared box.
  auto list = std::make_shared<std::vector<BotamRecord>>(std::move(botam_list));
  post([this, list] { m_window.deliver(std::move(*list)); });
  m_handed_over = true;
}

void ScanController::queue_scan_failed(std::string reason) {
  if (m_handed_over) return;
  post([this, reason = std::move(reason)] { m_window.report_failure(reason); });
}

}  // namespace serindo
