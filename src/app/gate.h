#pragma once

// The environment gate that the application object runs before it creates the
// main window: administrator rights, a supported resolution, 100 % display
// scale, in this order.
//
// Threads: the GUI thread only.

#include <functional>
#include <optional>
#include <string>

namespace serindo {

// What the gate asks; the real probes by default, stand-ins in tests.
struct GateProbes {
  std::function<bool()> is_admin;
  std::function<std::string()> win_res_type;
  std::function<std::optional<double>()> scale_factor;
};

// is_admin and get_scale_factor (app/probes.h) and get_win_res_type (game/resolution.h).
GateProbes system_gate_probes();

// Runs the three checks in order. The first that fails shows its warning
// (through show_message_in_front) and the gate returns false without asking the later
// probes; true when all pass.
bool pass_environment_gate(const GateProbes& probes);

}  // namespace serindo
