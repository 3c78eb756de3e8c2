#pragma once

// The X11 backend of the facility (platform/desktop.h).
//
// Files: x11_connection.cpp (the connection, the error hook, atoms and
// properties), x11_windows.cpp (window references, geometry, the window verbs,
// the window list), x11_input_capture.cpp (screen size, pointer, clicks,
// captures).
//
// Connection and threads. The facility owns one connection to the X server
// (the display named by DISPLAY), opened at first use and kept for the life
// of the process. Every query and every request, on the Desktop and on every
// window reference, holds the connection's mutex from its first Xlib call to
// its last (an XSync included), so the GUI thread and the scan worker may call
// any verb at any time; calls are served one after another. The waits for the
// window manager after activate, minimize, restore, move and resize
// (platform/desktop.h) poll with the mutex released in between, so a slow
// window manager never blocks the other thread for long.
// prepare_process() calls XInitThreads() besides; the toolkit's own
// connection is a different one and needs it.
//
// X errors. Errors on our connection never reach the process-wide X error
// handler (which the toolkit swaps on the GUI thread for its own traps): a
// per-connection hook (XESetWireToError for every error code) collects them,
// and each verb turns the first one into an exception after its XSync:
// BadWindow becomes WindowGoneError, anything else PlatformError.

// Window manager. With an EWMH window manager (openbox, ...) the facility
// speaks EWMH: _NET_CLIENT_LIST for enumeration, _NET_ACTIVE_WINDOW for
// activation and the active state, _NET_FRAME_EXTENTS for the frame,
// _NET_MOVERESIZE_WINDOW, WM_CHANGE_STATE and _NET_WM_STATE for move,
// minimize and restore. With none it uses plain Xlib: XQueryTree for the
// top-level windows (bottom to top), XRaiseWindow + XSetInputFocus,
// XUnmapWindow / XMapRaised, XMoveWindow / XResizeWindow.
//
// Geometry. left, top, width and height describe the window's outer box:
// frame included when a window manager frames it, as GetWindowRect does on
// Windows. move() places that box's top-left corner, resize() gives that box
// its size; both return once the window reports the new geometry, and throw
// PlatformError when a window manager has not complied by kSettleDeadline.
// screen_size() is the root window's size.
//
// Clicks press the physical button that the pointer mapping delivers as
// button 1, so a left-handed mapping still gets primary clicks.
//
// The root window is the whole virtual screen, every monitor included, and
// its corner is always (0, 0): the pointer abort's two corners
// (platform/desktop.h) are the same point here.

#include "platform/desktop.h"

namespace serindo::platform::x11 {

// The physical button that a pointer mapping (XGetPointerMapping: entry i
// is the button that physical button i + 1 is delivered as) delivers as
// button 1, the primary one; the first of several, 0 when none is.
int primary_physical_button(const unsigned char* map, int count);

// True when a window manager manages the screen (it redirects the root
// window's substructure). Asked anew at each call.
bool window_manager_running();

}  // namespace serindo::platform::x11
