// What CreateMutexW answers, as Microsoft documents it: a handle, with
// GetLastError ERROR_ALREADY_EXISTS when the mutex existed already (another
// program of this folder holds it; the handle is then closed again), or NULL
// on failure (ERROR_ACCESS_DENIED when a mutex of that name was made by a
// user this process may not open, another error otherwise).
//
// The holder's record lives in a page-file-backed section named after the
// mutex with "-pid". CreateFileMappingW answers NULL on failure, or a handle,
// with ERROR_ALREADY_EXISTS when the section existed (a second start still
// reading the previous holder's: it is written over; one made by something
// else with a smaller size fails at MapViewOfFile). OpenFileMappingW answers
// NULL with ERROR_FILE_NOT_FOUND when no holder made one (it has not yet, or
// it could not), another error otherwise; MapViewOfFile answers NULL on
// failure. The section goes with the last handle, so a holder that ended
// leaves no record, only a process id that may have ended since it was read:
// the window search answers that.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwctype>
#include <string>

#include "platform/instance_lock.h"
#include "platform/win32/win32_text.h"

namespace serindo::platform {
namespace {

// The section's size: longer than any record, NULs after it.
constexpr DWORD kRecordSize = 32;

class MutexLock final : public InstanceLock {
 public:
  MutexLock(HANDLE mutex, HANDLE record) : m_mutex(mutex), m_record(record) {}
  ~MutexLock() override {
    if (m_record != nullptr) CloseHandle(m_record);
    CloseHandle(m_mutex);
  }

 private:
  HANDLE m_mutex;
  HANDLE m_record;  // nullptr when it could not be made
};

std::string failed(const char* call, DWORD error) {
  return std::string(call) + " failed (error " + std::to_string(error) + ")";
}

std::wstring record_name(const std::filesystem::path& folder) {
  return win32::to_wide(instance_lock_name(folder) + "-pid");
}

// Makes the section and writes this program's record into it; the handle
// (kept for the program's life), or nullptr with `error`.
HANDLE write_record(const std::filesystem::path& folder, std::string& error) {
  HANDLE section =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kRecordSize, record_name(folder).c_str());
  if (section == nullptr) {
    error = failed("CreateFileMappingW", GetLastError());
    return nullptr;
  }
  void* view = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, kRecordSize);
  if (view == nullptr) {
    error = failed("MapViewOfFile", GetLastError());
    CloseHandle(section);
    return nullptr;
  }
  const std::string record = format_instance_record(GetCurrentProcessId());
  char* bytes = static_cast<char*>(view);
  std::memset(bytes, 0, kRecordSize);
  std::memcpy(bytes, record.data(), record.size());
  UnmapViewOfFile(view);
  return section;
}

// The holder's process id, or 0 with `why`.
std::uint32_t read_record(const std::filesystem::path& folder, std::string& why) {
  HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, record_name(folder).c_str());
  if (section == nullptr) {
    const DWORD error = GetLastError();
    why = error == ERROR_FILE_NOT_FOUND ? "no record yet" : failed("OpenFileMappingW", error);
    return 0;
  }
  void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, kRecordSize);
  if (view == nullptr) {
    why = failed("MapViewOfFile", GetLastError());
    CloseHandle(section);
    return 0;
  }
  const std::string text(static_cast<const char*>(view), kRecordSize);
  UnmapViewOfFile(view);
  CloseHandle(section);
  return parse_instance_record(text, why);
}

// FNV-1a, 64 bits, over the path's UTF-16 units folded to lower case, with
// its separators made one kind.
std::uint64_t folder_hash(const std::filesystem::path& folder) {
  std::uint64_t hash = 14695981039346656037ull;
  for (wchar_t c : folder.lexically_normal().wstring()) {
    if (c == L'/') c = L'\\';
    c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
    for (int byte = 0; byte < 2; ++byte) {
      hash ^= (static_cast<std::uint16_t>(c) >> (8 * byte)) & 0xffu;
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

}  // namespace

std::string instance_lock_name(const std::filesystem::path& folder) {
  static const char* digits = "0123456789abcdef";
  std::uint64_t hash = folder_hash(folder);
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) hex[static_cast<std::size_t>(i)] = digits[hash & 0xf];
  return "Local\\serindo-ocr-" + hex;
}

InstanceLockResult take_instance_lock(const std::filesystem::path& folder) {
  InstanceLockResult result;
  const std::wstring name = win32::to_wide(instance_lock_name(folder));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  const DWORD error = GetLastError();
  if (mutex == nullptr) {
    if (error == ERROR_ACCESS_DENIED) {
      result.held_elsewhere = true;  // made by another program of this name
      result.holder_pid = read_record(folder, result.holder_unknown);
    } else {
      result.error = "CreateMutexW failed (error " + std::to_string(error) + ")";
    }
    return result;
  }
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    result.held_elsewhere = true;
    result.holder_pid = read_record(folder, result.holder_unknown);
    return result;
  }
  HANDLE record = write_record(folder, result.record_error);
  result.lock = std::make_unique<MutexLock>(mutex, record);
  return result;
}

}  // namespace serindo::platform
