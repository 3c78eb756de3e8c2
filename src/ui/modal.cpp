#include "ui/modal.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#ifdef __WXMSW__
#include <wx/msw/wrapwin.h>
#endif

#include <cstdio>
#include <cstdlib>

#include "shared/const_data.h"

namespace serindo {
namespace {
MessageHook& message_hook() {
  static MessageHook hook;
  return hook;
}
ExitHook& exit_hook() {
  static ExitHook hook;
  return hook;
}
ExitHook& exit_now_hook() {
  static ExitHook hook;
  return hook;
}
int g_open_boxes = 0;  // GUI thread only
struct OpenBox {
  OpenBox() { ++g_open_boxes; }
  ~OpenBox() { --g_open_boxes; }
  OpenBox(const OpenBox&) = delete;
  OpenBox& operator=(const OpenBox&) = delete;
};
}  // namespace

int open_message_boxes() { return g_open_boxes; }

int show_message(const std::string& text, const std::string& title, long style) {
  const OpenBox open;
  if (message_hook()) return message_hook()(text, title, style);
  const int answer = wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(title), style);
  // The box's own loop may have taken every message, the main loop's wake-up
  // among them, and a window closed while the box was up is deleted only at
  // the main loop's next idle time: ask for one, or the loop would wait for
  // a message that may never come.
  wxWakeUpIdle();
  return answer;
}

int show_message_in_front(const std::string& text, const std::string& title, long style) {
#ifdef __WXMSW__
  if (!message_hook()) {
    const OpenBox open;
    UINT flags = MB_OK | MB_SETFOREGROUND;
    if (style & wxICON_ERROR) flags |= MB_ICONERROR;
    if (style & wxICON_WARNING) flags |= MB_ICONWARNING;
    if (style & wxICON_INFORMATION) flags |= MB_ICONINFORMATION;
    const std::wstring wide_text = wxString::FromUTF8(text).ToStdWstring();
    const std::wstring wide_title = wxString::FromUTF8(title).ToStdWstring();
    // MessageBoxW answers 0 when the box could not be made: then there is
    // nothing else to show it with, and the caller goes on as after OK.
    ::MessageBoxW(nullptr, wide_text.c_str(), wide_title.c_str(), flags);
    wxWakeUpIdle();
    return wxOK;
  }
#endif
  return show_message(text, title, style);
}

int show(const Message& message) {
  if (message.kind == Message::Kind::kError) return show_message(message.text, cERROR_TITLE, wxOK | wxICON_ERROR);
  return show_message(message.text, cMESSAGE_BOX_TITLE, wxOK | wxICON_INFORMATION);
}

void exit_program() {
  if (exit_hook()) {
    exit_hook()();
    return;
  }
  wxExit();
}

void exit_program_now() {
  if (exit_now_hook()) {
    exit_now_hook()();
    return;
  }
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

void set_message_hook(MessageHook hook) { message_hook() = std::move(hook); }
void set_exit_hook(ExitHook hook) { exit_hook() = std::move(hook); }
void set_exit_now_hook(ExitHook hook) { exit_now_hook() = std::move(hook); }

}  // namespace serindo
