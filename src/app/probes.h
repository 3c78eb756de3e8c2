#pragma once

// The start-up gate's probes of the environment: the display scale and the
// administrator test. Stateless; called on the main thread.

#include <optional>

#include "platform/probes.h"

namespace serindo {

// 1.0 at 96 dpi on both axes; absent when not measurable.
std::optional<double> get_scale_factor();
std::optional<double> get_scale_factor(platform::ScreenDensity& screen);

// Any error while asking gives false.
bool is_admin();

}  // namespace serindo
