#include "app/ve_app.h"

#include <wx/app.h>
#include <wx/iconbndl.h>

#include <exception>

#include "app/main_window.h"
#include "app/startup_failure.h"
#include "cloud/service_account.h"

namespace serindo {

// The toolkit's own command-line handling (wxApp::OnInit) is left out on
// purpose: the program takes no arguments.
bool VeApp::OnInit() { return init_with(system_gate_probes()); }

int VeApp::OnRun() {
  const int status = wxApp::OnRun();
  return start_failed ? 1 : status;
}

bool VeApp::init_with(const GateProbes& probes) {
  if (!pass_environment_gate(probes)) return false;
  try {
    frame = create_main_window();
  } catch (const cloud::CredentialsError& e) {
    // The store's key file is missing or unusable: no window.
    report_startup_failure({StartupFailure::Kind::kKeyFile, "auth/firebase.json", e.what()});
    return false;
  } catch (const std::exception& e) {
    // The store could not be set up otherwise.
    report_startup_failure({StartupFailure::Kind::kOther, "", e.what()});
    return false;
  }
  if (closed_during_construction(frame)) {
    start_failed = true;
    // The main loop ends once the closed window is gone, which happens at idle
    // time. A message box shown while building may have used up the pending
    // idle call, and with no window on screen no event would bring another.
    wxWakeUpIdle();
    return true;
  }
#ifdef __WXMSW__
  // The program's icon (the executable's resource APPICON, every size) in the
  // title bar, the taskbar and the Alt+Tab list.
  frame->SetIcons(wxIconBundle(wxS("APPICON"), nullptr));
#endif
  frame->Centre();
  frame->Show();
  return true;
}

}  // namespace serindo
