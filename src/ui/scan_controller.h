#pragma once

// The window's side of the scan worker: it owns the one worker, keeps the
// snapshot of the scan settings that the worker copies, and turns the
// worker's calls into calls for the GUI thread. They go through the scan's
// queue of the window's mailbox (ui/window_mailbox.h), which the controller
// closes before the window goes (finish), so a closing window runs the last
// calls of its scan, its delivery among them.
//
// Threads: start, stop, finish, scanning and read_gui_values_for_ocr run on
// the GUI thread; the BotamScanHost members run on the worker thread. What
// they share is listed at each field.
//
// Stopping a scan: stop() (used by start, by closing the window and by the
// destructor) waits, without a time limit, until the scan has run to its end;
// the stop does not shorten the scan. A scan ends early only on its own
// errors and on the pointer abort.

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "recognition/botam.h"
#include "recognition/botam_check_thread.h"
#include "shared/const_data.h"
#include "ui/gui_mailbox.h"
#include "ui/window_mailbox.h"

namespace serindo {

class VeFrameTestPeer;

class ScanController final : public BotamScanHost {
 public:
  // What the controller asks of the main window; each runs on the GUI thread,
  // from a call the worker posted to the window's mailbox.
  struct Window {
    // The nine pass boxes and the chapter choice's selection (-1: none), as
    // the controls show them now.
    std::function<std::pair<std::array<bool, cCHAP_COUNT>, int>()> read_controls;
    // Empties the status bar's text.
    std::function<void()> update_status_bar;
    // Delivers a scan's records, with the time their scan began; from then
    // on the GUI thread owns them.
    std::function<void(std::vector<BotamRecord>, std::chrono::system_clock::time_point)> deliver;
    // Tells the user that a scan ended with an error (reason: its text).
    std::function<void(const std::string&)> report_failure;
    // The worker's scan has ended: its last click is done (the timetable's
    // close comes after the records are handed over). May be empty.
    std::function<void()> scan_ended;
  };

  // mailbox: the window's; the worker's calls go through its scan_calls.
  ScanController(WindowMailbox& mailbox, Window window);
  // Stops (waits for) a running scan.
  ~ScanController() override;
  ScanController(const ScanController&) = delete;
  ScanController& operator=(const ScanController&) = delete;

  // Stops a running worker, then starts a new one for the game window at
  // chooser index odin_index (the selection the start button read).
  void start(int odin_index);
  // Waits, without a time limit, until the worker's scan has ended; there is
  // no worker afterwards. Nothing when there is none. While it waits it
  // answers the scan's snapshot request, which the blocked GUI thread could
  // not run from its queue.
  void stop();
  // For a window that goes: stop(), then run the calls the scan left (its
  // delivery or its failure) and take no more. No scan starts afterwards.
  void finish();
  // True while a worker exists (started and not yet stopped).
  bool scanning() const { return m_botamCheckThread != nullptr; }
  // True while a worker may still click: started and not yet ended.
  bool clicking();
  // True when no scan runs any more and none of its calls waits to run: there
  // is no worker, or its scan has run to its end and its last calls (its
  // delivery or its failure) have been taken. Does not wait.
  bool over();

  // Stores the nine pass boxes and the chapter choice's selection under
  // m_gui_lock, and answers the worker's pending snapshot request with them.
  void read_gui_values_for_ocr();

  // ---- BotamScanHost: called on the scan worker thread ----

  std::mutex& gui_lock() override { return m_gui_lock; }
  Snapshot snapshot_locked() override;
  // Queues read_gui_values_for_ocr; the future gets the values it reads.
  std::future<Snapshot> request_snapshot_locked() override;
  void queue_update_status_bar() override;
  void queue_read_gui_values_for_ocr() override;
  void queue_set_guild_interval_boss_time(std::vector<BotamRecord> botam_list) override;
  // Queues report_failure, unless the scan had handed its records over
  // already: it has read the timetable, and its delivery tells the outcome.
  void queue_scan_failed(std::string reason) override;
  // Wakes stop(): the scan has run to its end.
  void scan_ended() override;

 private:
  friend class VeFrameTestPeer;

  // Set at construction, then constant.
  const Window m_window;
  // Guards m_cb_botam_value, m_max_charac_chap, m_pending_snapshot and
  // m_scan_ended between the GUI thread (read_gui_values_for_ocr writes the
  // values, stop waits) and the scan worker (copies the values, asks, ends).
  // Not re-entrant; no holder waits for the other thread while holding it,
  // but stop() waits on m_worker_changed, which releases it.
  std::mutex m_gui_lock;
  // Signalled under m_gui_lock when the worker asks for the snapshot and when
  // its scan ends: what stop() waits for.
  std::condition_variable m_worker_changed;
  // The chapter pass flags as last snapshotted: 0 to 7 the chapter boxes, 8
  // the dungeon; true = not scanned; absent counts as false. m_gui_lock.
  std::array<std::optional<bool>, cCHAP_COUNT> m_cb_botam_value{};
  // The chapter choice's selection as last snapshotted (-1: none). m_gui_lock.
  int m_max_charac_chap = 7;
  // The worker's snapshot request not yet answered, or empty. m_gui_lock.
  std::unique_ptr<std::promise<Snapshot>> m_pending_snapshot;
  // The current worker's scan has run to its end. Reset by start before the
  // worker exists. m_gui_lock.
  bool m_scan_ended = false;
  // The current scan worker, or empty. Created, stopped and replaced only by
  // start and stop on the GUI thread.
  std::unique_ptr<VeBotamCheckThread> m_botamCheckThread;
  // The current scan has handed its records over. Written by start before
  // the worker exists, then only on the worker thread.
  bool m_handed_over = false;
  // When the current scan began (before anything was read): travels with its
  // records. Written by start before the worker exists, then only read.
  std::chrono::system_clock::time_point m_started_at;
  // The worker's calls for the GUI thread (the window mailbox's scan_calls):
  // posted on the worker thread, drained on the GUI thread; a call that shows
  // a message box lets the next ones run (each stands alone). Guards itself;
  // its lock may be taken while holding m_gui_lock, never the other way round.
  GuiMailbox& m_calls;

  // Posts a call for the GUI thread. Worker thread.
  void post(std::function<void()> call);
};

}  // namespace serindo
