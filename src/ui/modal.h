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
