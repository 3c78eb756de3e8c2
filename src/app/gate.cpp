/*
 * Puts three questions to replaceable probe functions and turns the first unacceptable answer into
 * a warning box and false.
 */
#include "app/gate.h"

#include <wx/defs.h>

#include "app/probes.h"
#include "game/resolution.h"
#include "platform/desktop.h"
#include "shared/const_data.h"
#include "ui/modal.h"

namespace serindo {

GateProbes system_gate_probes() {
  return GateProbes{
      [] { return is_admin(); },
      [] { return get_win_res_type(platform::desktop()); },
      [] { return get_scale_factor(); },
  };
}

bool pass_environment_gate(const GateProbes& probes) {
  auto refuse = [](const char* text) {
    show_message_in_front(text, cWARNING_TITLE, wxOK | wxICON_WARNING);
    return false;
  };
  if (!probes.is_admin()) return refuse(cMSG_NEED_ADMIN);
  if (probes.win_res_type() == cWIN_RES_TYPE_NONSUPPORT) return refuse(cMSG_UNSUPPORTED_RESOLUTION);
  std::optional<double> scale = probes.scale_factor();
  // An absent scale is refused like a wrong one, and testing for it first guards the dereference.
  // 120 dpi gives 1.25 and is refused.
  if (!scale || *scale != 1.0) return refuse(cMSG_SCALE_NOT_100);
  return true;
}

}  // namespace serindo
