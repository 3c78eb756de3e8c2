#pragma once

// The main window's tests reach its private state only through this peer.

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ui/scan_controller.h"
#include "ui/ve_frame.h"

namespace serindo {

class VeFrameTestPeer {
 public:
  explicit VeFrameTestPeer(VeFrame& frame) : m_frame(frame) {}

  Value& user_setting() { return m_frame.m_userSetting; }
  void save_user_setting() { m_frame.save_user_setting(); }

  // True when no store call is queued or under way and no outcome waits to
  // be shown.
  bool store_idle() { return m_frame.m_store->idle(); }

  // The delivery, as the worker's queued call runs it.
  void deliver(std::vector<BotamRecord> botam_list,
               std::chrono::system_clock::time_point scanned_at = std::chrono::system_clock::now()) {
    m_frame.set_guild_interval_boss_time(std::move(botam_list), scanned_at);
  }

  // Replaces the system's half of bringing the window in front.
  void set_front(std::unique_ptr<platform::OwnWindowFront> front) { m_frame.m_front = std::move(front); }

  ScanController& scan() { return m_frame.m_scan; }
  std::mutex& gui_lock() { return scan().m_gui_lock; }
  // The snapshot fields; hold gui_lock() while reading them.
  const std::array<std::optional<bool>, cCHAP_COUNT>& snapshot_flags() { return scan().m_cb_botam_value; }
  int snapshot_chapter() { return scan().m_max_charac_chap; }
  VeBotamCheckThread* worker() { return scan().m_botamCheckThread.get(); }
  // Installs a worker of the test's own (a host other than the window),
  // started, as start would. Its host tells the controller its end
  // (ScanController::scan_ended), as the controller's own workers do.
  void adopt_worker(std::unique_ptr<VeBotamCheckThread> worker) {
    scan().stop();
    {
      std::lock_guard lock(scan().m_gui_lock);
      scan().m_scan_ended = false;
    }
    scan().m_started_at = std::chrono::system_clock::now();
    scan().m_botamCheckThread = std::move(worker);
    scan().m_botamCheckThread->start_botam_check();
  }

 private:
  VeFrame& m_frame;
};

}  // namespace serindo
