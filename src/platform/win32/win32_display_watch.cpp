// Display changes on Windows: the toolkit reports them itself
// (WM_DISPLAYCHANGE becomes its display-changed event), so nothing is watched.
#include "platform/display_watch.h"

namespace serindo::platform {

std::unique_ptr<DisplayWatch> watch_display_changes(std::function<void()>) { return nullptr; }

}  // namespace serindo::platform
