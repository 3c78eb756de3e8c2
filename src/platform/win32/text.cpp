/*
 * Converts between UTF-8 and UTF-16 in two passes, one to measure and one to fill; failure and
 * empty input both give an empty string.
 */
#include "platform/win32/text.h"

#include <windows.h>

#include <climits>

namespace serindo::platform::win32 {

std::string to_utf8(std::wstring_view wide) {
  // The API takes int lengths and rejects zero.
  if (wide.empty() || wide.size() > INT_MAX) return {};
  int n = static_cast<int>(wide.size());
  // With an explicit length, no terminating NUL is needed or counted.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::wstring to_wide(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  int n = static_cast<int>(utf8.size());
  // Without MB_ERR_INVALID_CHARS, malformed bytes become U+FFFD instead of failing the call.
  int chars = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), n, nullptr, 0);
  if (chars <= 0) return {};
  std::wstring out(static_cast<size_t>(chars), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), n, out.data(), chars);
  return out;
}

}  // namespace serindo::platform::win32
