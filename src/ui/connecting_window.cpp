#include "ui/connecting_window.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <memory>

#include "base/logging.h"
#include "shared/const_data.h"

namespace serindo {
namespace {

// A caption and one line of text; no buttons, nothing to press.
class ConnectingWindow : public wxDialog {
 public:
  ConnectingWindow()
      : wxDialog(nullptr, wxID_ANY, wxString::FromUTF8(cAPP_TITLE), wxDefaultPosition, wxDefaultSize, wxCAPTION) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(cMSG_CONNECTING_TO_STORE)), 0, wxALL, 20);
    SetSizerAndFit(sizer);
    Centre();
  }
};

}  // namespace

void wait_showing_connecting(const std::function<bool(std::chrono::milliseconds)>& answered) {
  if (answered(kConnectingWindowAfter)) return;
  LOG_DEBUG("{}", cMSG_CONNECTING_TO_STORE);
  auto* window = new ConnectingWindow();
  window->Show();
  // Before the main loop runs (the window is being built) there is no event
  // loop to draw with: one of our own, for the wait.
  std::unique_ptr<wxGUIEventLoop> own_loop;
  std::unique_ptr<wxEventLoopActivator> activated;
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (!loop) {
    own_loop = std::make_unique<wxGUIEventLoop>();
    activated = std::make_unique<wxEventLoopActivator>(own_loop.get());
    loop = own_loop.get();
  }
  do {
    loop->YieldFor(wxEVT_CATEGORY_UI);
  } while (!answered(std::chrono::milliseconds(50)));
  window->Hide();
  window->Destroy();
}

}  // namespace serindo
