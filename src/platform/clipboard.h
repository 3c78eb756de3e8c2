#pragma once

// The Windows clipboard's text, written with the system's clipboard calls.
// (On X11 the clipboard is a selection that its owner must keep serving; the
// toolkit does that, so this facility exists on Windows only.)
//
// Threads: the thread that owns `owner` only (the GUI thread in the program).

#ifdef _WIN32

#include <cstdint>
#include <string>
#include <string_view>

namespace serindo::platform {

struct ClipboardWrite {
  // The text is on the clipboard.
  bool ok = false;
  // Why it failed, naming the call and the system's error; also set when the
  // text is on the clipboard but the clipboard could not be closed.
  std::string problem;
  // How often the clipboard was asked for before it was opened or given up.
  int tries = 0;
};

// Replaces the clipboard's content with `text` (UTF-8; every LF becomes CRLF,
// the clipboard's line end) as Unicode text, with `owner` (a window handle)
// as the clipboard's owner. While another program has the clipboard open, it
// is asked for again every 50 ms for about a second before the write fails.
ClipboardWrite set_clipboard_text(std::string_view text, std::uint64_t owner);

}  // namespace serindo::platform

#endif
