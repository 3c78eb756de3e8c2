#pragma once

// Windows tests: a symbolic link planted at a name, as someone who shares the
// program's folder would plant it. CreateSymbolicLinkW first (Windows with
// developer mode or administrator rights); Wine 8 answers it with success
// and makes nothing, so under Wine the link is made on the Unix side instead
// (/bin/ln, started through Wine's CreateProcessW of a Unix program), which
// Wine then shows as the file it leads to, not as a reparse point.

#include <windows.h>

#include <filesystem>
#include <string>

namespace serindo::testsupport {

enum class PlantedLink {
  none,           // no link could be made
  reparse_point,  // a Windows symbolic link: the name is a reparse point
  unix_symlink,   // under Wine, a Unix symbolic link (seen as its target)
};

inline bool is_reparse_point(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

inline bool running_under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// The Unix path Wine maps a Windows path to; empty outside Wine.
inline std::string unix_path_of(const std::filesystem::path& path) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  const auto to_unix =
      kernel32
          ? reinterpret_cast<ToUnix>(reinterpret_cast<void*>(::GetProcAddress(kernel32, "wine_get_unix_file_name")))
          : nullptr;
  if (!to_unix) return {};
  char* text = to_unix(path.c_str());
  if (!text) return {};
  std::string out = text;
  ::HeapFree(::GetProcessHeap(), 0, text);
  return out;
}

// Starts a Unix program under Wine (CreateProcessW of a Unix program works
// there) and waits until `done` answers true, at most about 5 s: Wine does
// not wait for a Unix program through its handle. The arguments reach it
// split at blanks, without a shell.
template <class Done>
bool run_unix_program(const wchar_t* program, std::wstring command, Done done) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  for (int tries = 0; tries < 100; ++tries) {
    if (done()) return true;
    ::Sleep(50);
  }
  return false;
}

inline std::wstring widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Makes `link` a symbolic link to `target` (an absolute path; under Wine one
// that exists).
inline PlantedLink plant_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (::CreateSymbolicLinkW(link.c_str(), target.c_str(), kAllowUnprivileged) && is_reparse_point(link))
    return PlantedLink::reparse_point;
  // A Unix link that leads nowhere is not seen by Wine at all, and could not
  // be removed again from here.
  std::error_code ec;
  if (!running_under_wine() || !std::filesystem::exists(target, ec)) return PlantedLink::none;
  const std::string from = unix_path_of(target), at = unix_path_of(link);
  if (from.empty() || at.empty()) return PlantedLink::none;
  // The tests' temporary paths are ASCII without blanks.
  const bool made = run_unix_program(L"Z:\\bin\\ln", L"/bin/ln -s " + widened(from) + L" " + widened(at),
                                     [&] { return std::filesystem::exists(link, ec); });
  return made ? PlantedLink::unix_symlink : PlantedLink::none;
}

// Removes a link plant_link made, the link and not what it leads to (under
// Wine DeleteFileW of a Unix link deletes the file it leads to). True when
// nothing is left at the name.
inline bool remove_link(const std::filesystem::path& link, PlantedLink how) {
  std::error_code ec;
  if (how == PlantedLink::reparse_point) return ::DeleteFileW(link.c_str()) != 0;
  if (how != PlantedLink::unix_symlink) return true;
  const std::string at = unix_path_of(link);
  return !at.empty() && run_unix_program(L"Z:\\bin\\rm", L"/bin/rm -f " + widened(at), [&] {
    return !std::filesystem::exists(std::filesystem::symlink_status(link, ec));
  });
}

}  // namespace serindo::testsupport
