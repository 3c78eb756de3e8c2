#pragma once

// The window's side of the scan worker: it owns the one worker, keeps the
// snapshot of the scan settings that the worker copies, and turns the
// worker's calls into calls queued to the GUI thread. The worker's calls wait
// in a queue of the controller's own, which the window's queued wake-ups run,
// and which the window can also run itself (run_queued), so a closing window
// runs the last calls of its scan, its delivery among them, before it goes.
//
// Threads: start, stop, scanning, run_queued and read_gui_values_for_ocr run
// on the GUI thread; the BotamScanHost members run on the worker thread. What
// they share is listed at each field.
//
// Stopping a scan: stop() (used by start, by closing the window and by the
// destructor) asks the worker to stop and then waits, without a time limit,
// until its scan has run to its end; today the request does not shorten the
// scan. A cancellation that does shorten it belongs between the two steps of
// stop(): hand the worker a token at start(), cancel it in stop() before the
// wait. Nothing else here needs to change for it: the worker's calls stay
// queued, and a scan that ends early still queues its last call before the
// wait returns. A cancelled scan, like the pointer abort, is no failure: the
// worker must not report it through queue_scan_failed.

#include <array>
#include <deque>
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

namespace serindo {

class VeFrameTestPeer;

class ScanController final : public BotamScanHost {
 public:
  // What the controller asks of the main window. `queue` may be called on any
  // thread; the others run on the GUI thread, from calls that `queue` queued.
  struct Window {
    // Queues a call to the GUI thread without waiting for it; a call still
    // queued when the window is destroyed is dropped (CallAfter). Used for
    // the wake-ups that run the worker's calls (run_queued).
    std::function<void(std::function<void()>)> queue;
    // The nine pass boxes and the chapter choice's selection (-1: none), as
    // the controls show them now.
    std::function<std::pair<std::array<bool, cCHAP_COUNT>, int>()> read_controls;
    // Empties the status bar's text.
    std::function<void()> update_status_bar;
    // Delivers a scan's records; from then on the GUI thread owns them.
    std::function<void(std::vector<BotamRecord>)> deliver;
    // Tells the user that a scan ended with an error (reason: its text).
    std::function<void(const std::string&)> report_failure;
  };

  explicit ScanController(Window window);
  // Stops (waits for) a running scan.
  ~ScanController() override;
  ScanController(const ScanController&) = delete;
  ScanController& operator=(const ScanController&) = delete;

  // Stops a running worker, then starts a new one for the game window at
  // chooser index odin_index (the selection the start button read).
  void start(int odin_index);
  // Stops the worker and waits, without a time limit, until its scan ended;
  // there is no worker afterwards. Nothing when there is none. While it waits
  // it answers the scan's snapshot request, which the blocked GUI thread
  // could not run from its queue.
  void stop();
  // True while a worker exists (started and not yet stopped).
  bool scanning() const { return m_botamCheckThread != nullptr; }
  // Runs the worker's calls queued so far, oldest first; each is taken from
  // the queue before it runs, so a call made from the modal loop of a message
  // box that a call shows runs the next ones, still in order. After stop(),
  // this runs the whole rest of the stopped scan.
  void run_queued();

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

 private:
  friend class VeFrameTestPeer;

  // Set at construction, then constant.
  const Window m_window;
  // Guards m_cb_botam_value and m_max_charac_chap between the GUI thread
  // (read_gui_values_for_ocr writes both) and the scan worker (copies them).
  // Not re-entrant; no holder waits for the other thread while holding it.
  std::mutex m_gui_lock;
  // The chapter pass flags as last snapshotted: 0 to 7 the chapter boxes, 8
  // the dungeon; true = not scanned; absent counts as false. m_gui_lock.
  std::array<std::optional<bool>, cCHAP_COUNT> m_cb_botam_value{};
  // The chapter choice's selection as last snapshotted (-1: none). m_gui_lock.
  int m_max_charac_chap = 7;
  // The worker's snapshot request not yet answered, or empty. m_gui_lock.
  std::unique_ptr<std::promise<Snapshot>> m_pending_snapshot;
  // The current scan worker, or empty. Created, stopped and replaced only by
  // start and stop on the GUI thread.
  std::unique_ptr<VeBotamCheckThread> m_botamCheckThread;
  // The current scan has handed its records over. Written by start before
  // the worker exists, then only on the worker thread.
  bool m_handed_over = false;
  // Guards m_queued between the worker (appends) and the GUI thread (takes
  // and runs, in run_queued). Held only to append or take one call; may be
  // taken while holding m_gui_lock, never the other way round.
  std::mutex m_queue_lock;
  // The worker's calls not yet run, oldest first. m_queue_lock.
  std::deque<std::function<void()>> m_queued;

  // Appends a call for the GUI thread and queues a wake-up that runs it.
  // Any thread.
  void post(std::function<void()> call);
};

}  // namespace serindo
