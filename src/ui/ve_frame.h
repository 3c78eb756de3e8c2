#pragma once

// The program's main window: the layout of WXFrame with its behaviour. While
// it is built it fills the game-window size fields for the resolution class,
// loads the user settings, opens the store, fetches and installs the
// chapter/boss catalogue and queues the first search for game windows. While
// it lives it enforces the released version when shown, lists, activates and
// resizes game windows, re-checks the resolution class after display changes,
// keeps the settings file in step with its controls, starts and delivers
// scans, and stops a running scan when it closes.
//
// Threads: everything runs on the GUI thread except the BotamScanHost members,
// which the scan worker calls; what they share is listed at each field.

#include <wx/event.h>
#include <wx/timer.h>

#include <array>
#include <cstdint>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop.h"
#include "platform/display_watch.h"
#include "recognition/botam_check_thread.h"
#include "shared/const_data.h"
#include "shared/value.h"
#include "ui/wx_frame.h"

namespace serindo {

class VeDB;

// A version number as the store gives it: an integer in plain digits, a
// decimal number in its shortest form that reads back the same, with at least
// one digit after the point (1.95, 2.0). Anything else as its JSON text.
std::string version_to_text(const Value& version);

class VeFrame : public WXFrame, public BotamScanHost {
 public:
  // Builds the window; see the .cpp for the steps in order. When the
  // catalogue cannot be fetched it shows the error, closes itself and returns
  // (the init hook then does not show it). A store that cannot be opened
  // throws out of the constructor.
  explicit VeFrame(wxWindow* parent);
  // Stops the display watch and waits for a running scan.
  ~VeFrame() override;

  // ---- Construction and the game-window box ----

  // The catalogue from the store, or absent (error log) when it could not be
  // read.
  std::optional<Value> odin_chap_boss_list();
  // Posts a button event of "오딘창 다시 찾기" to the button itself, handled
  // like a click. Queued with CallAfter by the constructor.
  void auto_click_button_get_odin_win();
  // The game window chosen in m_choiceOdin (its current selection index),
  // brought to the front when force_active.
  std::pair<platform::WindowPtr, bool> check_odin_window(bool force_active = true, double delay_time = 0.1);

  // ---- Resolution class ----

  // Sets the size fields for the current class and returns the class.
  std::string check_and_set_res_textCtrl();
  // The re-check 100 ms after a display change: the fields, and for an
  // unsupported resolution the warning and the end of the program.
  void check_display_resolution();
  // EVT_DISPLAY_CHANGED: arms a re-check of its own, skips the event.
  void on_display_changed(wxDisplayChangedEvent& event);

  // ---- Scan snapshot (queued by the scan worker) ----

  // Empties the status bar's text.
  void update_status_bar();
  // Stores the nine pass boxes and the chapter choice's selection under
  // m_gui_lock, and answers the worker's pending snapshot request with them.
  void read_gui_values_for_ocr();

  // ---- Settings file ----

  void set_default_user_setting();
  // Reads, repairs and applies "user_setting.json" (once, while building).
  void load_user_setting();
  // Writes the whole m_userSetting; a failure is logged, never thrown.
  void save_user_setting();

  // ---- Scan start and delivery ----

  // The scan's records: to the store, or to the clipboard when the send box
  // is off; runs on the GUI thread (queued by the worker).
  void set_guild_interval_boss_time(std::vector<BotamRecord> botam_list);
  // Sorts the records by "fmDateTime" (stable, in place) and puts the text
  // timetable on the clipboard; an empty list leaves the clipboard alone.
  // False only when the clipboard could not be opened.
  bool copy_boss_time_string_to_clipboard(std::vector<BotamRecord>& botam_list);

  // ---- Scan worker ownership ----

  // Stops a running worker, then starts a new one for the game window at
  // chooser index odin_index (the selection the start button read).
  void start_botam_thread(int odin_index);
  // Stops the worker and waits, without a time limit, until its scan ended;
  // m_botamCheckThread is empty afterwards. Nothing when there is none.
  // While it waits it answers the scan's snapshot request, which the
  // blocked GUI thread could not run from its queue.
  void stop_botam_thread();

  // ---- Handlers: each ends in WXFrame's handler of the same name ----

  void onClose(wxCloseEvent& event) override;
  void onShow(wxShowEvent& event) override;
  void onChoiceOdinWin(wxCommandEvent& event) override;
  void onClickGetOdinWin(wxCommandEvent& event) override;
  void onClickResetSize(wxCommandEvent& event) override;
  void onCheckBoxBotam(wxCommandEvent& event) override;
  void onChoiceCharacChap(wxCommandEvent& event) override;
  void onCheckBoxSendDicobot(wxCommandEvent& event) override;
  void onClickSaveDicoSid(wxCommandEvent& event) override;
  void onClickStartBotamOcr(wxCommandEvent& event) override;

  // ---- BotamScanHost: called on the scan worker thread ----

  std::mutex& gui_lock() override { return m_gui_lock; }
  Snapshot snapshot_locked() override;
  // Queues read_gui_values_for_ocr; the future gets the values it reads.
  std::future<Snapshot> request_snapshot_locked() override;
  void queue_update_status_bar() override;
  void queue_read_gui_values_for_ocr() override;
  void queue_set_guild_interval_boss_time(std::vector<BotamRecord> botam_list) override;

  // ---- Fields, in the order the constructor sets them ----

  // The settings mapping, in the file's key order, unknown keys included.
  // GUI thread only.
  Value m_userSetting = Value::object();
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
  // start_botam_thread and stop_botam_thread on the GUI thread.
  std::unique_ptr<VeBotamCheckThread> m_botamCheckThread;
  // The program's only store connection. GUI thread only.
  std::unique_ptr<VeDB> db;

 private:
  // A one-shot delayed call of check_display_resolution. GUI thread only.
  class ResolutionCheckTimer;

  // Removes the re-check timers that have run to their end.
  void prune_resolution_checks();

  // Reports display changes that the toolkit does not report itself (X11);
  // its callback, on the watch's thread, only queues a display-change event
  // to this window. Stopped first thing in the destructor.
  std::unique_ptr<platform::DisplayWatch> m_display_watch;
  // The armed re-checks, one per display-change event. GUI thread only.
  std::list<std::unique_ptr<ResolutionCheckTimer>> m_resolution_checks;
  // True while the unsupported-resolution warning is up, so a re-check that
  // fires inside its modal loop does not show a second box. GUI thread only.
  bool m_resolution_warning_open = false;
};

}  // namespace serindo
