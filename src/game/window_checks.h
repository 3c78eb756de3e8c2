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
#include <string_view>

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

// How long the game must stay in front after the scan brought it back there
// before the click goes out: a window that puts itself over the game again
// (one that holds the top) shows within it.
inline constexpr std::chrono::milliseconds kOdinFrontHold{150};

// Right before each click of a scan, at the screen point `click`: the game
// window is the window in front (Desktop::foreground_window) and the
// top-level window a click there reaches (Desktop::window_at). When either
// is not so (another window took the front, or lies over the point), the
// game is brought to the front once, as check_odin_window does it
// (activation, and minimize and restore when the system refuses it), and
// must then hold both for kOdinFrontHold, polled within `grace`. The reason
// when it does not: the other window named by its title
// (cMSG_OTHER_WINDOW_OVER_GAME), or cMSG_GAME_NOT_IN_FRONT when none can be
// named (none in front, the title empty or gone). Nothing once it holds. A
// gone game window throws WindowGoneError; a locked screen (the pointer's
// query fails) InputDesktopError.
std::optional<std::string> odin_click_refusal(platform::Desktop& desktop, platform::WindowRef& window,
                                              platform::Point click,
                                              std::chrono::milliseconds grace = kOdinActiveGrace);

// A window title from outside as a message shows it: on one line (control
// characters escaped), at most kWindowTitleMaxChars characters (then "…"),
// in double quotation marks.
inline constexpr std::size_t kWindowTitleMaxChars = 60;
std::string quoted_window_title(std::string_view title);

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
