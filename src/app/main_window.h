#pragma once

// The one place that decides which class is the program's main window.

#include "ui/wx_frame.h"

namespace serindo {

// Creates the main window with no parent (not yet centred or shown). The
// toolkit owns it from then on. Throws when the window cannot be built (the
// store cannot be opened); nothing is left on the screen then.
WXFrame* create_main_window();

// True when the window asked to be destroyed while it was being built (its
// construction already told the user why); it must not be shown then.
bool closed_during_construction(const wxWindow* window);

}  // namespace serindo
