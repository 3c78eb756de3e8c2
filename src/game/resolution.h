#pragma once

// The resolution class: the one-letter code by which every screen table of
// the program is keyed ("s", "l" or "n", shared/const_data.h), from the
// primary display's exact pixel size. Stateless; any thread (the GUI thread
// and the scan worker ask it).

#include <string>

#include "platform/desktop.h"

namespace serindo {

// The class of the desktop's primary display. Writes the debug record
// "get_win_res_type - <w> x <h>" from the calling thread.
std::string get_win_res_type(platform::Desktop& desktop);
// The class of an exact pixel size, without asking the display.
std::string win_res_type_of(int width, int height);

}  // namespace serindo
