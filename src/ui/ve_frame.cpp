#include "ui/ve_frame.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#ifdef __WXMSW__
#include <wx/msw/wrapwin.h>
#endif

#include <exception>
#include <string>

#include "base/logging.h"
#include "game/resolution.h"
#include "game/ve_window.h"
#include "recognition/chap_boss.h"
#include "relay/client/relay_mode.h"
#include "shared/const_key.h"
#include "shared/version.h"
#include "store/ve_db.h"
#include "ui/connecting_window.h"
#include "ui/modal.h"

namespace serindo {

// One re-check 100 ms after a display, DPI or settings change. The timer
// stays in m_resolution_checks until a later change prunes it; it is never
// deleted while its Notify runs (the warning's modal loop may arm further
// checks).
class VeFrame::ResolutionCheckTimer : public wxTimer {
 public:
  ResolutionCheckTimer(VeFrame& frame, void (VeFrame::*check)()) : m_frame(frame), m_check(check) {}
  void Notify() override {
    (m_frame.*m_check)();
    done = true;
  }
  bool done = false;

 private:
  VeFrame& m_frame;
  void (VeFrame::*m_check)();
};

class VeFrame::CloseWaitTimer : public wxTimer {
 public:
  explicit CloseWaitTimer(VeFrame& frame) : m_frame(frame) {}
  void Notify() override { m_frame.continue_closing(); }

 private:
  VeFrame& m_frame;
};

namespace {

constexpr int kResolutionCheckDelayMs = 100;
// An unsupported display seen after a change is checked again after these
// delays, and ends the program only when it is still unsupported at the
// last (it has lasted about 10 s).
constexpr int kDisplayRecheckMs[] = {3000, 10000};
constexpr std::chrono::milliseconds kDisplayGiveUpAfter{9500};
// How often a closed window asks whether it may go.
constexpr int kCloseWaitPollMs = 50;

}  // namespace

VeFrame::VeFrame(wxWindow* parent)
    : WXFrame(parent),
      // The toolkit's thread-safe "run this later on the window's thread";
      // it drops what is still queued when the window is destroyed.
      m_mailbox([this](WindowMailbox::Call call) { CallAfter(std::move(call)); }),
      m_scan(m_mailbox, scan_window()) {
  // Display changes: the toolkit's event, and on X11 a watch of our own
  // whose thread posts the same event to this window's thread.
  Bind(wxEVT_DISPLAY_CHANGED, &VeFrame::onDisplayChanged, this);
  m_display_watch = platform::watch_display_changes([this] {
    m_mailbox.post([this] {
      wxDisplayChangedEvent event;
      ProcessWindowEvent(event);
    });
  });

  // The fields start as declared: empty settings; a scan controller with an
  // unlocked lock, nine absent flags, chapter 7 and no worker.

  // The size fields for the current resolution class.
  check_and_set_res_textCtrl();

  // The settings file and the controls it restores.
  load_user_setting();

  // The store, directly or through the relay (auth/relay.json); a failure
  // here is not caught (the init hook reports it).
  m_db = relay::open_ve_db();
  // From here on the store is used on the store thread only.
  m_store = std::make_unique<StoreThread>(m_mailbox);
  // A store call that throws is a fault of ours: the log has it, and the user
  // is told, instead of the press seeming to do nothing.
  m_store->set_failure_completion([](const std::string& what) -> StoreThread::Completion {
    return [what] { show(error_message(with_cause(cMSG_STORE_JOB_FAILED, what))); };
  });

  // The catalogue and its installation; without it the window closes unseen.
  // A stored catalogue that the store's check refuses counts as not
  // delivered; the box's second line says why.
  std::string cause;
  std::optional<ChapterCatalogue> chap_boss_list = odin_chap_boss_list(&cause);
  if (chap_boss_list) {
    install_chapter_boss_info(std::move(*chap_boss_list));
  } else {
    show_message(with_cause(cMSG_CHAP_BOSS_LOAD_FAILED, cause), cERROR_TITLE, wxOK | wxICON_ERROR);
    Close();
    return;
  }

  // The first search for game windows, once the main loop runs.
  m_mailbox.post([this] { auto_click_button_get_odin_win(); });
}

VeFrame::~VeFrame() {
  m_display_watch.reset();  // no display-change event is queued after this
  // A frame destroyed without closing still waits, and still tells what its
  // scan and its store calls did.
  close_down();
}

void VeFrame::close_down() {
  // No scan starts any more; the running one is waited for. Then the window
  // leaves the screen, and what is left to tell runs here, before the window
  // is destroyed: the scan's last calls (its delivery or its failure) and the
  // store calls under way, their messages standing alone. Nothing of it is
  // left to calls queued to a window about to go, which the toolkit would
  // run, if at all, around its destruction. A second call finds nothing left.
  m_closing = true;
  m_scan.stop();
  if (IsShown()) Hide();
  m_scan.finish();
  if (m_store) m_store->finish();
  discard_unsent_botam();
}

std::optional<ChapterCatalogue> VeFrame::odin_chap_boss_list(std::string* cause) {
  StoreResult<ChapterCatalogue> list =
      wait_showing_connecting(m_store->ask([store = m_db.get()] { return store->get_odin_data_chap_boss_list(); }));
  if (!list) {
    LOG_ERROR("{}", cMSG_CHAP_BOSS_LOAD_FAILED);
    // A document that does not exist has no failure text of its own.
    if (cause)
      *cause = list.is_missing()
                   ? std::string(kCOL_ODINDATA) + "/" + kDOC_ODIN_CHAPTER_BOSS + cMSG_CHAP_BOSS_DOC_MISSING
                   : list.error();
    return std::nullopt;
  }
  return std::move(list.value());
}

void VeFrame::auto_click_button_get_odin_win() {
  wxCommandEvent event(wxEVT_BUTTON, m_buttonGetOdinWin->GetId());
  event.SetEventObject(m_buttonGetOdinWin);
  wxPostEvent(m_buttonGetOdinWin->GetEventHandler(), event);
}

std::pair<platform::WindowPtr, bool> VeFrame::check_odin_window(bool force_active, double delay_time) {
  return serindo::check_odin_window(m_choiceOdin->GetSelection(), force_active, delay_time);
}

void VeFrame::onClickGetOdinWin(wxCommandEvent& event) {
  m_choiceOdin->Clear();
  try {
    const std::vector<VeWindow>& windows = reset_odin_windows(platform::desktop());
    for (const VeWindow& w : windows) m_choiceOdin->Append(wxString::FromUTF8(w.display));
    if (!windows.empty()) m_choiceOdin->SetSelection(0);
  } catch (const std::exception& e) {
    // A window that vanished while it was asked, or a lost display: the
    // chooser keeps what was listed so far, the program goes on.
    LOG_ERROR("{}", e.what());
  }
  WXFrame::onClickGetOdinWin(event);
}

void VeFrame::onChoiceOdinWin(wxCommandEvent& event) {
  try {
    check_odin_window(true);
  } catch (const std::exception& e) {
    LOG_ERROR("{}", e.what());  // the chosen window is gone
  }
  WXFrame::onChoiceOdinWin(event);
}

void VeFrame::onClickResetSize(wxCommandEvent& event) {
  std::optional<std::string> refusal;
  try {
    auto [window, active] = check_odin_window(false);
    long width = 0, height = 0;
    // The fields read "0" at an unsupported resolution: nothing to size then.
    if (window && m_textCtrlWinWidth->GetValue().ToLong(&width) && m_textCtrlWinHeight->GetValue().ToLong(&height) &&
        width > 0 && height > 0) {
      const platform::Size size{static_cast<int>(width), static_cast<int>(height)};
      // A maximized (or minimized) window's size is the system's: restored
      // first, as the scan start does. A verb's failure is logged; what the
      // window ended up as decides, as at the scan start.
      try {
        if (window->is_maximized() || window->is_minimized()) window->restore();
        window->resize(size.width, size.height);
      } catch (const platform::WindowGoneError&) {
        throw;
      } catch (const platform::PlatformError& e) {
        LOG_ERROR("{}", e.what());
      }
      if (window->width() != size.width || window->height() != size.height)
        refusal = std::string(cMSG_GAME_WINDOW_NOW).substr(1) + std::to_string(window->width()) + " x " +
                  std::to_string(window->height()) + cMSG_GAME_WINDOW_WANTED_SIZE + std::to_string(size.width) + " x " +
                  std::to_string(size.height) + ")";
    }
  } catch (const std::exception& e) {
    LOG_ERROR("{}", e.what());  // the chosen window is gone
    refusal = e.what();
  }
  if (refusal) show(error_message(with_cause(cMSG_RESET_SIZE_FAILED, *refusal)));
  WXFrame::onClickResetSize(event);
}

void VeFrame::onShow(wxShowEvent& event) {
  // Once per start, when the window first appears; a hide (a closing window
  // hides first) and any later show check nothing.
  if (!event.IsShown() || m_version_checked) {
    WXFrame::onShow(event);
    return;
  }
  m_version_checked = true;
  // The window is not usable before the answer: the one store call that the
  // GUI thread waits for once the window is built.
  const StoreResult<AppVersion> version =
      wait_showing_connecting(m_store->ask([store = m_db.get()] { return store->get_control_version(); }));
  if (!version.ok() && !version.is_missing()) {
    // Not a newer version: the check could not be made. Said as what it is,
    // with the store's cause, and the program ends as for a newer version.
    const char* text = version.is_unreachable() ? cMSG_VERSION_STORE_UNREACHABLE : cMSG_VERSION_READ_FAILED;
    show_user_setting_notice();  // the program ends after this box
    show_message(with_cause(text, version.error()), cERROR_TITLE, wxOK | wxICON_ERROR);
    exit_program_now();
    WXFrame::onShow(event);  // only reached when a test records the exit
    return;
  }
  const bool ok = version.ok();
  if (!ok || cMY_VERSION < version->number) {
    const std::string shown = ok ? version->text : "0";
    show_user_setting_notice();
    show_message(std::string(cMSG_NEW_VERSION_EXIST) + " v" + shown + ".\n" + cMSG_DOWNLOAD_UPDATED_VERSION,
                 cMESSAGE_BOX_TITLE, wxOK | wxICON_INFORMATION);
    exit_program_now();
    WXFrame::onShow(event);  // only reached when a test records the exit
    return;
  }
  SetTitle(wxString::FromUTF8(std::string(cAPP_TITLE) + " v" + cMY_VERSION_TEXT));
  WXFrame::onShow(event);
}

void VeFrame::onClose(wxCloseEvent& event) {
  m_closing = true;
  if (event.CanVeto() && !ready_to_go()) {
    // Off the screen at once; the main loop goes on with the scan's calls
    // and the store's completions, and the window goes once they are done.
    // Not skipped: the default handler would destroy the window now.
    if (IsShown()) Hide();
    update_resend_control();
    event.Veto();
    if (!m_close_wait) {
      m_close_wait = std::make_unique<CloseWaitTimer>(*this);
      m_close_wait->Start(kCloseWaitPollMs);
    }
    return;
  }
  if (m_close_wait) m_close_wait->Stop();
  close_down();
  // The toolkit deletes a closed window at idle time, and a hidden window
  // brings no event that would start one (nor does a message box whose
  // loop took the messages): ask for one, which runs once the default
  // handler behind WXFrame's has scheduled the destruction.
  wxWakeUpIdle();
  WXFrame::onClose(event);
}

bool VeFrame::ready_to_go() {
  // A box's modal loop runs timers: its caller is still on the stack.
  return open_message_boxes() == 0 && m_scan.over() && (!m_store || m_store->idle());
}

void VeFrame::continue_closing() {
  if (!ready_to_go()) return;
  m_close_wait->Stop();
  Close(true);  // cannot be vetoed: close_down finds nothing left to wait for
}

void VeFrame::onDisplayChanged(wxDisplayChangedEvent& event) {
  LOG_DEBUG("{}", cLOG_ON_DISPLAY_CHANGED);
  arm_display_check(&VeFrame::check_display_resolution);
  event.Skip();
}

void VeFrame::arm_display_check(void (VeFrame::*check)(), int delay_ms) {
  prune_resolution_checks();
  auto timer = std::make_unique<ResolutionCheckTimer>(*this, check);
  timer->StartOnce(delay_ms);
  m_resolution_checks.push_back(std::move(timer));
}

#ifdef __WXMSW__
WXLRESULT VeFrame::MSWWindowProc(WXUINT message, WXWPARAM wParam, WXLPARAM lParam) {
  if (message == WM_DPICHANGED || message == WM_SETTINGCHANGE) {
    LOG_DEBUG("{}", message == WM_DPICHANGED ? cLOG_ON_DPI_CHANGED : cLOG_ON_SETTING_CHANGED);
    arm_display_check(&VeFrame::check_display_scale);
  }
  return WXFrame::MSWWindowProc(message, wParam, lParam);
}
#endif

void VeFrame::prune_resolution_checks() {
  m_resolution_checks.remove_if([](const std::unique_ptr<ResolutionCheckTimer>& t) { return t->done; });
}

void VeFrame::check_display_resolution() {
  LOG_DEBUG("{}", cLOG_CHECK_DISPLAY_RESOLUTION);
  const std::string res_type = check_and_set_res_textCtrl();
  if (m_resolution_warning_open) return;
  if (res_type != cWIN_RES_TYPE_NONSUPPORT) {
    check_display_scale();
    return;
  }
  display_unsupported(cMSG_CHANGED_TO_UNSUPPORTED_RESOLUTION);
}

void VeFrame::check_display_scale() {
  LOG_DEBUG("{}", cLOG_CHECK_DISPLAY_SCALE);
  if (m_resolution_warning_open) return;
  const std::optional<double> scale = get_scale_factor();
  if (scale && *scale == 1.0) {
    if (!m_display_unsupported.empty()) LOG_INFO("{}", cLOG_DISPLAY_SUPPORTED_AGAIN);
    m_display_unsupported.clear();
    return;
  }
  display_unsupported(cMSG_CHANGED_TO_UNSUPPORTED_SCALE);
}

void VeFrame::display_unsupported(const char* warning) {
  const auto now = std::chrono::steady_clock::now();
  if (m_display_unsupported.empty()) {
    // Seen for the first time: a display that sleeps or switches its input
    // comes back in a few seconds. Until the later checks, starts are
    // refused; each later check comes back here or clears it.
    m_display_unsupported = warning;
    m_display_unsupported_since = now;
    LOG_INFO("{}", cLOG_DISPLAY_UNSUPPORTED_RECHECK);
    for (int delay : kDisplayRecheckMs) arm_display_check(&VeFrame::check_display_resolution, delay);
    return;
  }
  m_display_unsupported = warning;
  if (now - m_display_unsupported_since < kDisplayGiveUpAfter) return;
  // Stays set: the program is ending, and a re-check that fires inside the
  // box's modal loop or before the main loop has ended shows no second box.
  m_resolution_warning_open = true;
  show_message(warning, cWARNING_TITLE, wxOK | wxICON_WARNING);
  exit_program();
}

std::string VeFrame::check_and_set_res_textCtrl() {
  LOG_DEBUG("{}", cLOG_CHECK_AND_SET_RES_TEXTCTRL);
  std::string res_type = get_win_res_type(platform::desktop());
  const char* width = "2048";
  const char* height = "1280";
  if (res_type == cWIN_RES_TYPE_NONSUPPORT) {
    width = height = "0";
  } else if (res_type == cWIN_RES_TYPE_SMALL) {
    width = "1600";
    height = "1005";
  }
  m_textCtrlWinWidth->ChangeValue(width);
  m_textCtrlWinHeight->ChangeValue(height);
  return res_type;
}

}  // namespace serindo
