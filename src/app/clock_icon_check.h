#pragma once

// The clock icon templates the scan searches for, read once at start-up, so
// that a missing or broken one ends the start naming its file instead of
// failing every scan.
//
// Threads: the main thread only, before the toolkit starts.

#include <optional>

#include "app/startup_failure.h"

namespace serindo {

// Reads the template of each resolution class ("images/clockicon_s.png",
// "images/clockicon.png") under the resource base directory. The first that
// is missing or not a readable image, or nothing when both are usable.
std::optional<StartupFailure> check_clock_icon_templates();

}  // namespace serindo
