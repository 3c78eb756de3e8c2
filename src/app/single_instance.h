#pragma once

// One program at a time in a working folder (platform/instance_lock.h): a
// second start brings the first program's window to the front and ends
// without a window of its own, with an info line. Runs first thing in main,
// before the log file is opened (the first program's rotation would cut it).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/desktop.h"
#include "platform/instance_lock.h"

namespace serindo {

// The working folder's lock for the life of the program, or nullptr when the
// program is to end at once: another program of this folder runs, and its
// window has been asked to the front. A lock that cannot be made at all is
// logged, and the program runs without it.
std::unique_ptr<platform::InstanceLock> claim_working_folder(platform::Desktop& desktop, bool& another_runs);

// Brings the main window of the program already running to the front: the
// top-level window of process `holder_pid` titled as the main window is
// ("오딘세린도-OCR", or that with " v" and the version). When the holder is
// not known (0, `why_unknown` says why) or has no such window, the first
// window of that title, whoever made it (logged). False when none was found
// or it could not be activated (logged).
bool bring_running_program_forward(platform::Desktop& desktop, std::uint32_t holder_pid,
                                   const std::string& why_unknown);

}  // namespace serindo
