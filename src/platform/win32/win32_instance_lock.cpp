// What CreateMutexW answers, as Microsoft documents it: a handle, with
// GetLastError ERROR_ALREADY_EXISTS when the mutex existed already (another
// program of this folder holds it; the handle is then closed again), or NULL
// on failure (ERROR_ACCESS_DENIED when a mutex of that name was made by a
// user this process may not open, another error otherwise).
#include <windows.h>

#include <cstdint>
#include <cwctype>
#include <string>

#include "platform/instance_lock.h"
#include "platform/win32/win32_text.h"

namespace serindo::platform {
namespace {

class MutexLock final : public InstanceLock {
 public:
  explicit MutexLock(HANDLE mutex) : m_mutex(mutex) {}
  ~MutexLock() override { CloseHandle(m_mutex); }

 private:
  HANDLE m_mutex;
};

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
    } else {
      result.error = "CreateMutexW failed (error " + std::to_string(error) + ")";
    }
    return result;
  }
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    result.held_elsewhere = true;
    return result;
  }
  result.lock = std::make_unique<MutexLock>(mutex);
  return result;
}

}  // namespace serindo::platform
