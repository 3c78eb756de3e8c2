#pragma once

// The boss-time scan worker: on a thread of its own it opens the game's boss
// timetable, reads every boss's remaining time and hands the records to the
// main window's delivery.
//
// The worker never touches a control. It talks to the main window only through
// BotamScanHost, which the main window's scan controller implements: a
// request for the scan settings that the GUI thread answers, and the calls
// that the host queues to the GUI thread without waiting for them.
//
// A chapter's recognition runs beside the clicks: after the chapter's wait
// the worker captures every boss at once and hands the captures to a
// recognition thread of the scan (botam_check_thread_pipeline.h), then clicks
// on; the answers are joined in chapter and slot order before the hand-over.
//
// Threads: the GUI thread creates, starts and stops the worker (through the
// scan controller); everything else runs on the worker's thread. What the two
// share is the host's (ui/scan_controller.h), under its gui_lock().

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cloud/vision_client.h"
#include "platform/desktop.h"
#include "recognition/botam.h"
#include "recognition/botam_check_thread_pipeline.h"

namespace serindo {

// The main window as the scan worker sees it. Every member is called on the
// worker thread.
class BotamScanHost {
 public:
  // The scan settings that read_gui_values_for_ocr last stored.
  struct Snapshot {
    std::array<bool, 9> pass{};  // chapter pass flags; an absent flag reads false
    int max_charac_chap = 0;     // index 0 to 7 of the character's highest chapter
  };

  virtual ~BotamScanHost() = default;

  // m_gui_lock: guards the snapshot. The worker holds it while it asks for
  // the snapshot; never while waiting.
  virtual std::mutex& gui_lock() = 0;
  // The current snapshot. The caller holds gui_lock().
  virtual Snapshot snapshot_locked() = 0;

  // Asks the GUI thread for the scan settings: the future receives the values
  // that read_gui_values_for_ocr reads. The caller holds gui_lock(). This
  // default, for hosts without a GUI thread, queues
  // queue_read_gui_values_for_ocr() and answers snapshot_locked() at once.
  virtual std::future<Snapshot> request_snapshot_locked();

  // Queued to the GUI thread; none of them waits. A host that has been
  // destroyed by the time a queued call would run drops the call.
  virtual void queue_update_status_bar() = 0;
  virtual void queue_read_gui_values_for_ocr() = 0;
  // Hands the scan's records over: from here on the GUI thread owns them.
  virtual void queue_set_guild_interval_boss_time(std::vector<BotamRecord> botam_list) = 0;
  // The scan ended with an error other than the pointer abort (which the
  // user asked for); reason is the error's text. The scan's last call. This
  // default, for hosts that tell nobody (tests, benchmarks), drops it.
  virtual void queue_scan_failed(std::string reason) { (void)reason; }
  // The scan has run to its end, whichever way: nothing more comes from it.
  // Not queued; called last on the worker thread. This default does nothing.
  virtual void scan_ended() {}
};

// A scan that reads nothing ends with this error instead of handing over an
// empty list: the game window was not of the class's size before the first
// click, the game did not react to the open click, its capture is black, no
// chapter it read showed a clock icon, or none of their remaining times
// could be read. Before any click, too: the game window is not in front or
// another window lies over the click point, or the display's resolution
// class is no longer the scan's. Its text is the reason the user reads (the
// texts are in shared/const_data.h); a locked screen gets its own
// (cMSG_SCREEN_LOCKED). Nothing is clicked after it.
class ScanRefusedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a boss's remaining time is read: from the found clock icon's right
// edge to the time zone's right edge, over the zone's full height (screen
// pixels). The icon's top and height play no part.
platform::Rect botam_capture_region(const platform::Rect& zone, const platform::Rect& icon);

// The fixed pauses of a scan: for the GUI thread to store the settings
// snapshot, and for the game to draw the timetable after each click; and how
// a timetable that shows late is waited for: after the open click's wait,
// the watched region is looked at again every open_poll until it changed or
// shows a clock icon, for at most open_limit. Tests of the scan's logic on a
// scripted desktop set them to zero (one look, no wait).
struct ScanWaits {
  std::chrono::milliseconds snapshot{500};
  std::chrono::milliseconds after_open{200};
  std::chrono::milliseconds after_chapter{500};
  std::chrono::milliseconds after_close{200};
  std::chrono::milliseconds open_poll{100};
  std::chrono::milliseconds open_limit{2000};
};

// One worker runs one scan. Created, started and stopped on the GUI thread;
// do_botam_check runs on the worker thread.
class VeBotamCheckThread {
 public:
  // odin_index: the game window chooser's selection index that the start
  // button read for this scan (-1 when nothing is selected). desktop: where
  // the scan clicks and captures (it must outlive the worker). recogniser:
  // the text recognition to use; null = the process-wide client
  // (cloud::client()).
  VeBotamCheckThread(BotamScanHost& frame, int odin_index, platform::Desktop& desktop,
                     cloud::VisionClient* recogniser = nullptr, ScanWaits waits = {});
  // Stops (waits for) a running scan.
  ~VeBotamCheckThread();
  VeBotamCheckThread(const VeBotamCheckThread&) = delete;
  VeBotamCheckThread& operator=(const VeBotamCheckThread&) = delete;

  // Starts the scan thread; returns at once.
  void start_botam_check();
  // Waits, without a time limit, for the scan to run to its end.
  void stop_botam_check();
  // The scan. Runs on the worker thread; an error ends the scan only (it is
  // logged, never rethrown).
  void do_botam_check();

  // True while the scan thread has not yet run to its end. Any thread.
  bool is_running() const { return running_.load(); }

  BotamScanHost& frame;
  // Owned by the GUI thread: set by start_botam_check, reset by stop_botam_check.
  std::optional<std::thread> botam_check_thread;

 private:
  // One scan's game window, class, tables and settings (botam_check_thread.cpp).
  struct Run;

  void scan();  // do_botam_check without the error boundary: the steps below in order
  // The chosen window, the class and the settings snapshot; false when the
  // scan ends here without a word (no window, an unsupported class).
  bool prepare(Run& run);
  // Clicks the open point, then waits until the timetable showed.
  void open_timetable(Run& run);
  // Clicks and reads every chapter not passed; the records in scan order.
  std::vector<BotamRecord> read_chapters(Run& run);
  void close_timetable(Run& run);
  // Right before each click: the display's class is still the scan's, the
  // game is in front and under the point (game/window_checks.h). The
  // window-relative point as a screen point; throws ScanRefusedError when
  // the click must not go out.
  platform::Point aim(Run& run, platform::Point relative);
  // aim, then the click.
  void click(Run& run, platform::Point relative);
  // Throws the recognition thread's error, or ScanCancelled, once either has
  // ended the scan. Worker thread.
  void checkpoint(PipelinedRecognition* recognition) const;

  const int odin_index_;             // read on the GUI thread at scan start, then constant
  platform::Desktop& desktop_;       // set at construction; its verbs are safe on any thread
  cloud::VisionClient* recogniser_;  // set at construction, used by the worker thread only
  const ScanWaits waits_;
  std::atomic<bool> running_{false};
  ScanToken token_;  // ends the scan once a recognition request failed; guards itself
};

}  // namespace serindo
