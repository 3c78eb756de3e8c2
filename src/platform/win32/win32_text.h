#pragma once

// Text conversion between the program's UTF-8 and the UTF-16 of the Win32
// wide-character calls, and the system's words for an error code.
//
// Threads: any thread; no state.

#include <string>
#include <string_view>

namespace serindo::platform::win32 {

// Invalid UTF-16 (a lone surrogate) becomes U+FFFD.
std::string to_utf8(std::wstring_view wide);
// Invalid UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);

// The system's message for an error code (GetLastError's, or an HRESULT),
// without its trailing full stop and line end; empty when it has none.
std::string system_message(unsigned long code);

}  // namespace serindo::platform::win32
