#pragma once

// Small helpers for in-process GUI tests (GUI thread only).

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/window.h>

namespace serindo::testsupport {

// Runs what the main loop would run between two events: pending events,
// queued calls and the deletion of closed windows.
inline void process_pending() {
  for (int i = 0; i < 3; ++i) {
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
  }
}

// Sends a command event from a control as a click or a choice would.
inline bool send_command(wxWindow* source, wxEventType type) {
  wxCommandEvent event(type, source->GetId());
  event.SetEventObject(source);
  return source->HandleWindowEvent(event);
}

}  // namespace serindo::testsupport
