#pragma once

// The program's main window: the layout of WXFrame with its behaviour. While
// it is built it fills the game-window size fields for the resolution class,
// loads the user settings, opens the store, fetches and installs the
// chapter/boss catalogue and queues the first search for game windows. While
// it lives it enforces the released version when shown, lists, activates and
// resizes game windows, re-checks the resolution class after display changes,
// keeps the settings file in step with its controls, checks the guild before
// a scan, hands the scan to its ScanController and delivers the result.
//
// The window's concerns live apart: the guild access check
// (ui/guild_access.h), the two ways of delivery (ui/delivery.h) and the scan
// worker's ownership (ui/scan_controller.h). This class ties them to the
// controls. Its files: ve_frame.cpp (construction, version gate, game-window
// box, resolution re-check), ve_frame_settings.cpp (the settings file),
// ve_frame_scan.cpp (save-ID, start and delivery).
//
// Threads: the GUI thread only, but for two helpers: the scan controller says
// what it shares with the scan worker, and every store call runs on the
// StoreThread (ui/store_thread.h), whose jobs touch only the store object and
// the values they were given. Whatever comes back to the GUI thread (the
// scan's calls, the store calls' completions, a display change, a call for
// a later turn of the main loop) goes through the window's one mailbox
// (ui/window_mailbox.h).

#include <wx/event.h>
#include <wx/timer.h>

#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop.h"
#include "platform/display_watch.h"
#include "platform/foreground.h"
#include "recognition/chap_boss.h"
#include "ui/delivery.h"
#include "ui/guild_access.h"
#include "ui/scan_controller.h"
#include "ui/store_thread.h"
#include "ui/unsent_botam.h"
#include "ui/user_setting.h"
#include "ui/window_mailbox.h"
#include "ui/wx_frame.h"

namespace serindo {

class VeDB;
class VeFrameTestPeer;

class VeFrame : public WXFrame {
 public:
  // Builds the window; see the .cpp for the steps in order. When the
  // catalogue cannot be fetched it shows the error, closes itself and returns
  // (the init hook then does not show it). A store that cannot be opened
  // throws out of the constructor.
  explicit VeFrame(wxWindow* parent);
  // Stops the display watch, then closes down (close_down) unless closed.
  ~VeFrame() override;

 private:
  friend class VeFrameTestPeer;
  // A one-shot delayed call of check_display_resolution or
  // check_display_scale.
  class ResolutionCheckTimer;
  // While a closed window waits, hidden, for its scan and its store calls:
  // asks every so often whether it may go now.
  class CloseWaitTimer;

  // ---- Construction and the game-window box (ve_frame.cpp) ----

  // The checked catalogue from the store, or absent (error log) when it could
  // not be read or was refused; then *cause, when given, is the store's
  // failure (empty for a missing document). Shows that it is connecting while
  // the store is slow.
  std::optional<ChapterCatalogue> odin_chap_boss_list(std::string* cause = nullptr);
  // Posts a button event of "오딘창 다시 찾기" to the button itself, handled
  // like a click. Posted to the window's mailbox by the constructor.
  void auto_click_button_get_odin_win();
  // The game window chosen in m_choiceOdin (its current selection index),
  // brought to the front when force_active.
  std::pair<platform::WindowPtr, bool> check_odin_window(bool force_active = true, double delay_time = 0.1);

  // ---- Resolution class (ve_frame.cpp) ----

  // Sets the size fields for the current class and returns the class.
  std::string check_and_set_res_textCtrl();
  // The re-check 100 ms after a display change: the fields, and for an
  // unsupported resolution the warning and the end of the program; for a
  // supported one, the scale's re-check.
  void check_display_resolution();
  // The scale's re-check, after a display change and 100 ms after a DPI or
  // settings change: for a scale other than 100 % (or none measurable) the
  // warning and the end of the program.
  void check_display_scale();
  // EVT_DISPLAY_CHANGED: arms a re-check of its own, skips the event.
  void onDisplayChanged(wxDisplayChangedEvent& event);
  // Arms a one-shot call of `check` 100 ms (or delay_ms) from now.
  void arm_display_check(void (VeFrame::*check)(), int delay_ms = 100);
  // An unsupported resolution or scale was seen (warning: its box's text):
  // the first time, later checks are armed; once it has lasted long enough,
  // the warning and the end of the program.
  void display_unsupported(const char* warning);
  // Removes the re-check timers that have run to their end.
  void prune_resolution_checks();
#ifdef __WXMSW__
  // A DPI change (WM_DPICHANGED) or a settings change (WM_SETTINGCHANGE,
  // which Windows sends when the scale of a monitor the window is not on
  // changes) arms a scale re-check; the toolkit then handles the message as
  // ever.
  WXLRESULT MSWWindowProc(WXUINT message, WXWPARAM wParam, WXLPARAM lParam) override;
#endif

  // ---- Settings file (ve_frame_settings.cpp) ----

  // Reads, repairs and applies "user_setting.json" (once, while building).
  void load_user_setting();
  // Writes the whole m_userSetting; a failure is logged, never thrown, and
  // the first of a run is told in a warning box.
  void save_user_setting();
  // Shows what loading the settings found (a warning box), once: queued by
  // load_user_setting, and run first by a version check that ends the
  // program, so the notice is not lost with it.
  void show_user_setting_notice();

  // ---- Scan start and delivery (ve_frame_scan.cpp) ----

  // What the scan controller asks of this window.
  ScanController::Window scan_window();
  // Empties the status bar's text (queued by the scan worker).
  void update_status_bar();
  // The scan's records: to the store, or to the clipboard when the send box
  // is off (queued by the scan worker).
  void set_guild_interval_boss_time(std::vector<BotamRecord> botam_list,
                                    std::chrono::system_clock::time_point scanned_at);
  // The records to the store on the store thread (at once when the window is
  // closing), their outcome to on_store_delivery; kept records sent again
  // name the time their scan began.
  void send_to_store(UnsentBotam::Ticket ticket, std::vector<BotamRecord> botam_list,
                     std::optional<std::chrono::system_clock::time_point> resend_of_scan = std::nullopt);
  // A delivery to the store ended: its message, and the records kept when
  // the store could not take them (the message then says so).
  void on_store_delivery(UnsentBotam::Ticket ticket, StoreDelivery delivery, std::vector<BotamRecord> botam_list);
  // Shows the resend button while records are kept, enabled unless they are
  // on their way.
  void update_resend_control();
  // The window closes: kept records are given up, with an error line.
  void discard_unsent_botam();
  // The guild check of a start press has been answered: its message, or the
  // scan (not once the window is closing).
  void on_start_checked(const GuildCheck& access, int odin_index);
  // The guild of a save-ID press has been looked up.
  void on_save_id_looked_up(const DiscordServerId& server_id, GuildLookup guild);
  // Prepares the chosen game window and starts the scan.
  void start_scan(int odin_index);

  // Before a scan's outcome is shown (sent, copied, failed, refused): the
  // window back in front of the game, or, where the system keeps the game in
  // front, its taskbar button flashing (platform/foreground.h). Nothing for a
  // window that is closing: the box stands alone then.
  void bring_outcome_forward();
  // The window in front now (or its taskbar button flashing), asked of the
  // system as the game was brought forward.
  void bring_window_forward();

  // ---- Handlers: each ends in WXFrame's handler of the same name ----

  // A close that may wait hides the window at once and leaves it to the main
  // loop, which goes on handling messages (the window never looks hung),
  // until the running scan and the store calls under way have ended and told
  // their outcome; then the window goes (continue_closing). A close that
  // cannot wait (the session ends) goes through close_down at once.
  void onClose(wxCloseEvent& event) override;
  // What a window that goes does first, for onClose and the destructor alike:
  // waits for the running scan, hides, then runs the scan's last calls and
  // the store calls' completions (ui/gui_mailbox.h).
  void close_down();
  // True when nothing is left to wait for: no scan and none of its calls, no
  // store call and no completion, and no message box of ours up.
  bool ready_to_go();
  // The closed window's wait: once ready_to_go, closes it for good.
  void continue_closing();
  void onShow(wxShowEvent& event) override;
  void onChoiceOdinWin(wxCommandEvent& event) override;
  void onClickGetOdinWin(wxCommandEvent& event) override;
  void onClickResetSize(wxCommandEvent& event) override;
  void onCheckBoxBotam(wxCommandEvent& event) override;
  void onChoiceCharacChap(wxCommandEvent& event) override;
  void onCheckBoxSendDicobot(wxCommandEvent& event) override;
  void onClickSaveDicoSid(wxCommandEvent& event) override;
  void onClickStartBotamOcr(wxCommandEvent& event) override;
  // Sends the kept records of a failed delivery again, through the guild
  // check with the fields as they are now.
  void onClickResendBotam(wxCommandEvent& event) override;

  // ---- Fields, in the order the constructor sets them ----

  // The one way onto this window's thread, for the scan controller, the
  // store thread and the window itself; it queues with CallAfter. Declared
  // first: everything that posts to it goes before it.
  WindowMailbox m_mailbox;
  // The settings mapping, in the file's key order, unknown keys included.
  UserSetting m_userSetting = UserSetting::object();
  // The settings file: whether it may be written in this run, and what the
  // user is still to be told about it.
  UserSettingPersistence m_user_setting_file{cUSER_SETTING_FILE_NAME};
  // The scan worker's owner and the snapshot it shares with the worker.
  ScanController m_scan;
  // The program's only store connection; set while building. Used only by
  // the store thread's jobs once m_store exists.
  std::unique_ptr<VeDB> m_db;
  // Runs the store calls off the GUI thread, one after the other; destroyed
  // before m_db.
  std::unique_ptr<StoreThread> m_store;
  // The records of the last failed delivery that may be sent again.
  UnsentBotam m_unsent;
  // Set when the window starts closing (onClose or the destructor): a guild
  // check answered from then on starts no scan, and a delivery runs to its
  // end before the window goes, its message shown.
  bool m_closing = false;
  // Asks whether a closed window may go; exists from the first close that
  // had to wait.
  std::unique_ptr<CloseWaitTimer> m_close_wait;
  // The version has been checked: once per start, on the first show (the
  // hide of a closing window is a show event too).
  bool m_version_checked = false;
  // What loading the settings found, until it is shown.
  std::string m_user_setting_notice;
  // Deliveries posted to the store thread whose outcome has not come back:
  // a start pressed meanwhile is answered at once that one is under way.
  int m_deliveries_under_way = 0;
  // Reports display changes that the toolkit does not report itself (X11);
  // its callback, on the watch's thread, only queues a display-change event
  // to this window. Stopped first thing in the destructor.
  std::unique_ptr<platform::DisplayWatch> m_display_watch;
  // Brings the window in front after a scan (platform/foreground.h); none
  // where the toolkit's raise serves.
  std::unique_ptr<platform::OwnWindowFront> m_front = platform::own_window_front();
  // An outcome shown while the scan still clicked: brought forward when the
  // scan ends (GUI thread only).
  bool m_outcome_forward_after_scan = false;
  // The armed re-checks, one per display, DPI or settings change.
  std::list<std::unique_ptr<ResolutionCheckTimer>> m_resolution_checks;
  // True once the unsupported-resolution or unsupported-scale warning is up,
  // so a re-check that fires inside its modal loop does not show a second box.
  bool m_resolution_warning_open = false;
  // The display's warning while an unsupported resolution or scale seen
  // after a change waits for its later checks (a monitor that sleeps or
  // switches input changes the display for a moment): a scan start is
  // refused with it meanwhile. Empty while the display is supported.
  std::string m_display_unsupported;
  // When the unsupported display was first seen; the later checks end the
  // program once it has lasted kDisplayGiveUpAfter.
  std::chrono::steady_clock::time_point m_display_unsupported_since;
};

}  // namespace serindo
