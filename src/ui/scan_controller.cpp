#include "ui/scan_controller.h"

#include <utility>

namespace serindo {

// The worker is stopped and waited for before the window is destroyed, so no
// call of its runs on a window that is gone (ui/window_mailbox.h).
ScanController::ScanController(WindowMailbox& mailbox, Window window)
    : m_window(std::move(window)), m_calls(mailbox.scan_calls()) {}

ScanController::~ScanController() { stop(); }

void ScanController::start(int odin_index) {
  stop();
  m_handed_over = false;
  m_started_at = std::chrono::system_clock::now();
  {
    std::lock_guard lock(m_gui_lock);
    m_scan_ended = false;
  }
  m_botamCheckThread = std::make_unique<VeBotamCheckThread>(*this, odin_index, platform::desktop());
  m_botamCheckThread->start_botam_check();
}

void ScanController::stop() {
  if (!m_botamCheckThread) return;
  // A scan that waits for its snapshot would wait for this thread forever:
  // answer it from here until the scan has ended.
  for (;;) {
    std::unique_lock lock(m_gui_lock);
    m_worker_changed.wait(lock, [this] { return m_scan_ended || m_pending_snapshot; });
    if (!m_pending_snapshot) break;  // ended, and nothing asked
    lock.unlock();
    read_gui_values_for_ocr();
  }
  m_botamCheckThread->stop_botam_check();
  m_botamCheckThread.reset();
}

bool ScanController::over() {
  if (m_botamCheckThread) {
    std::lock_guard lock(m_gui_lock);
    // The scan posts its last calls before it says it has ended.
    if (!m_scan_ended) return false;
  }
  return m_calls.empty();
}

void ScanController::finish() {
  stop();
  m_calls.close();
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

void ScanController::post(std::function<void()> call) { m_calls.post(std::move(call)); }

void ScanController::queue_update_status_bar() {
  post([this] { m_window.update_status_bar(); });
}

void ScanController::queue_read_gui_values_for_ocr() {
  post([this] { read_gui_values_for_ocr(); });
}

std::future<BotamScanHost::Snapshot> ScanController::request_snapshot_locked() {
  m_pending_snapshot = std::make_unique<std::promise<Snapshot>>();
  std::future<Snapshot> answer = m_pending_snapshot->get_future();
  m_worker_changed.notify_all();  // a waiting stop() answers it
  queue_read_gui_values_for_ocr();
  return answer;
}

void ScanController::queue_set_guild_interval_boss_time(std::vector<BotamRecord> botam_list) {
  // std::function needs a copyable call: the list travels in a shared box.
  auto list = std::make_shared<std::vector<BotamRecord>>(std::move(botam_list));
  post([this, list, scanned_at = m_started_at] { m_window.deliver(std::move(*list), scanned_at); });
  m_handed_over = true;
}

void ScanController::queue_scan_failed(std::string reason) {
  if (m_handed_over) return;
  post([this, reason = std::move(reason)] { m_window.report_failure(reason); });
}

bool ScanController::clicking() {
  if (!m_botamCheckThread) return false;
  std::lock_guard lock(m_gui_lock);
  return !m_scan_ended;
}

void ScanController::scan_ended() {
  // Posted before the scan counts as ended, so over() waits for it too.
  if (m_window.scan_ended) post([this] { m_window.scan_ended(); });
  std::lock_guard lock(m_gui_lock);
  m_scan_ended = true;
  m_worker_changed.notify_all();
}

}  // namespace serindo
