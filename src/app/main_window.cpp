#include "app/main_window.h"

#include <wx/app.h>

#include "ui/ve_frame.h"

namespace serindo {

WXFrame* create_main_window() { return new VeFrame(nullptr); }

bool closed_during_construction(const wxWindow* window) {
  // A closed top-level window waits in the toolkit's pending-delete list
  // until the next idle time.
  return window->IsBeingDeleted() || (wxTheApp && wxTheApp->IsScheduledForDestruction(const_cast<wxWindow*>(window)));
}

}  // namespace serindo
