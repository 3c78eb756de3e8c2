#pragma once

// The start-up gate's probes of the environment: the display scale
// (get_scale_factor, game/resolution.h, which the main window's re-checks
// ask as well) and the administrator test.
//
// Threads: the main thread; no state.

#include "game/resolution.h"
#include "platform/probes.h"

namespace serindo {

// Any error while asking gives false.
bool is_admin();

}  // namespace serindo
