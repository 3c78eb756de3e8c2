#pragma once

// The application object: its init hook runs the environment gate and then
// creates, centres and shows the main window.
//
// Threads: the GUI thread only.

#include <wx/app.h>

#include "app/gate.h"
#include "ui/wx_frame.h"

namespace serindo {

class VeApp : public wxApp {
 public:
  VeApp() = default;

  // The gate with the system's probes, then the main window.
  bool OnInit() override;
  // The same with the given probes: false when the gate refused (its warning
  // has been shown), true when the main loop may run.
  bool init_with(const GateProbes& probes);

  // The main loop; a start that failed (the main window closed while it was
  // built: its box has told why) ends with status 1 once the loop is over.
  int OnRun() override;

  // The main window once OnInit has created it; the toolkit owns it and
  // destroys it when it closes. Nothing reads it afterwards.
  WXFrame* frame = nullptr;
  // Set when the main window closed while it was built.
  bool start_failed = false;
};

}  // namespace serindo

wxDECLARE_APP(serindo::VeApp);
