#pragma once

// The game window as the scan's clicks need it: at the size the layout tables
// hold for, at its place, and in front. The scan start prepares it (restore,
// move, resize) and checks it; the scan checks it again right before its
// first click. Each check answers the reason a user reads on the failed-scan
// box's second line, or nothing when the window is as it should be.
//
// Threads: the GUI thread (the scan start) and the scan worker (the first
// click), never on one window at once; no state of its own, the window's verbs
// are as safe as platform/desktop.h says.

#include <chrono>
#include <optional>
#include <string>

#include "platform/desktop.h"

namespace serindo {

// Where the scan start puts the game window's top-left corner.
inline constexpr platform::Point kOdinWindowCorner{10, 10};

// How long the scan waits for the game window to report itself active after
// its activation (the minimize and restore fallback included) before it
// counts as not in front.
inline constexpr std::chrono::milliseconds kOdinActiveGrace{1000};

// The reason when the window is not of `size` or, with a corner, not at it;
// nothing when it is.
std::optional<std::string> odin_window_geometry_refusal(const platform::WindowRef& window, platform::Size size,
                                                        std::optional<platform::Point> corner = std::nullopt);

// Right before the first click: a window that is not the active one (another
// window took the front since the scan's activation, such as a box of this
// program) is brought to the front again, as check_odin_window does it
// (activation, and minimize and restore when the system refuses it). The
// reason when it has then not reported itself active within `grace`
// (polled); nothing once it does. A gone window throws WindowGoneError.
std::optional<std::string> odin_window_front_refusal(platform::WindowRef& window,
                                                     std::chrono::milliseconds grace = kOdinActiveGrace);

// The scan start's preparation: restores a maximized window (a maximized
// window's size is the system's), moves it to `corner`, then resizes it to
// `size` (moved first: a move onto a monitor of another scale would resize it
// afterwards). A verb's failure is logged and the geometry check decides;
// a window fixed at another size is refused by resize at once (platform/
// desktop.h), so the reason comes without waiting out the verb's deadline.
// Returns odin_window_geometry_refusal with the corner. A gone window
// throws WindowGoneError.
std::optional<std::string> prepare_odin_window(platform::WindowRef& window, platform::Size size,
                                               platform::Point corner = kOdinWindowCorner);

}  // namespace serindo
