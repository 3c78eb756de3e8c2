// X11 has no foreground rules of Windows' kind: the toolkit's raise brings the
// program's own window in front.
#include "platform/foreground.h"

namespace serindo::platform {

std::unique_ptr<OwnWindowFront> own_window_front() { return nullptr; }

}  // namespace serindo::platform
