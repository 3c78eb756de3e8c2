#pragma once

// Every modal message and every deliberate end of the program goes through
// these functions, so tests can record them instead of showing them.
//
// Threads: the GUI thread only.

#include <functional>
#include <string>

#include "ui/message.h"

namespace serindo {

// Shows a modal wxMessageBox without a parent; style is wx's (wxOK | wxICON_...).
// Returns what the box returned.
int show_message(const std::string& text, const std::string& title, long style);

// The same for a box that no window of the program stands behind (the
// start-up gate's): on Windows it asks for the foreground (MB_SETFOREGROUND),
// so it does not open behind what the user had in front while the program
// started. The hook of tests sees it as any box.
int show_message_in_front(const std::string& text, const std::string& title, long style);

// How many message boxes shown through show_message are up now (nested
// ones counted each). Code that runs from a timer inside a box's modal loop
// asks it before it destroys what the box's caller still uses.
int open_message_boxes();

// Shows a notice as "알림" with the information icon, an error as "오류" with
// the error icon, each with one OK button.
int show(const Message& message);

// Ends the program the way the caller asks: wxExit() for the display-change
// warning, or an immediate end after the version message.
void exit_program();

// Ends the program at once, from wherever it is called, without returning to
// the toolkit: nothing queued or pending runs any more (the version check ends
// the program this way, also from inside the init hook). Standard streams are
// flushed first.
void exit_program_now();

using MessageHook = std::function<int(const std::string& text, const std::string& title, long style)>;
using ExitHook = std::function<void()>;
// Tests install recorders; an empty function restores the real behaviour.
void set_message_hook(MessageHook hook);
void set_exit_hook(ExitHook hook);
void set_exit_now_hook(ExitHook hook);

}  // namespace serindo
