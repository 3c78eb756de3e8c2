#include "platform/clipboard.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/retry.h"
#include "platform/win32/win32_text.h"

namespace serindo::platform {
namespace {

std::string system_error(const char* call, DWORD error) {
  return std::string(call) + " failed (error " + std::to_string(error) + ")";
}

std::wstring with_crlf(std::string_view text) {
  const std::wstring wide = win32::to_wide(text);
  std::wstring out;
  out.reserve(wide.size() + wide.size() / 16);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r')) out.push_back(L'\r');
    out.push_back(wide[i]);
  }
  return out;
}

}  // namespace

ClipboardWrite set_clipboard_text(std::string_view text, std::uint64_t owner) {
  ClipboardWrite result;
  const std::wstring wide = with_crlf(text);
  // OpenClipboard fails while another window has the clipboard open (a
  // clipboard manager or remote-desktop client reading what was just copied
  // holds it for a moment): that is the one failure worth another try.
  DWORD open_error = 0;
  const Attempt opened = retry_while_busy(
      [&] {
        if (::OpenClipboard(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(owner)))) return Attempt::kDone;
        open_error = ::GetLastError();
        return Attempt::kBusy;
      },
      RetryPolicy{}, &result.tries);
  if (opened != Attempt::kDone) {
    result.problem = system_error("OpenClipboard", open_error) + " after " + std::to_string(result.tries) +
                     " tries: another program holds the clipboard";
    return result;
  }
  // The memory goes to the system once SetClipboardData has taken it; until
  // then it is ours to free.
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  void* data = memory ? ::GlobalLock(memory) : nullptr;
  if (!data) {
    result.problem = system_error("GlobalAlloc", ::GetLastError());
    if (memory) ::GlobalFree(memory);
    ::CloseClipboard();
    return result;
  }
  std::memcpy(data, wide.c_str(), bytes);
  ::GlobalUnlock(memory);
  if (!::EmptyClipboard()) {
    result.problem = system_error("EmptyClipboard", ::GetLastError());
    ::GlobalFree(memory);
    ::CloseClipboard();
    return result;
  }
  if (!::SetClipboardData(CF_UNICODETEXT, memory)) {
    result.problem = system_error("SetClipboardData", ::GetLastError());
    ::GlobalFree(memory);
    ::CloseClipboard();
    return result;
  }
  // The text is on the clipboard now, whatever CloseClipboard says.
  result.ok = true;
  if (!::CloseClipboard()) result.problem = system_error("CloseClipboard", ::GetLastError());
  return result;
}

}  // namespace serindo::platform
