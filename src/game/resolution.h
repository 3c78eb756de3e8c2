#pragma once

// The resolution class: the one-letter code by which every screen table of
// the program is keyed ("s", "l" or "n", shared/const_data.h), from the
// primary display's exact pixel size; and the display's scale factor, which
// the start-up gate and the main window's re-checks ask.
//
// Threads: any thread (the GUI thread and the scan worker ask the class); no
// state.

#include <optional>
#include <string>

#include "platform/desktop.h"
#include "platform/probes.h"

namespace serindo {

// The class of the desktop's primary display. Writes the debug record
// "get_win_res_type - <w> x <h>" from the calling thread.
std::string get_win_res_type(platform::Desktop& desktop);
// The class of an exact pixel size, without asking the display.
std::string win_res_type_of(int width, int height);

// The scale factor of the primary display: 1.0 at 96 dpi on both axes, 1.25
// at 120; absent when not measurable (platform/scale_factor.h). When the
// probe had to fall back from the monitor's current setting to the density
// of the session's start, an info record says why.
std::optional<double> get_scale_factor();
std::optional<double> get_scale_factor(platform::ScreenDensity& screen);

}  // namespace serindo
