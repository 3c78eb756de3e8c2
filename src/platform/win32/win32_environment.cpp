#include "platform/environment.h"

#include <windows.h>

#include <cstdlib>

#include "platform/win32/win32_text.h"

namespace serindo::platform {

bool set_environment_default(const std::string& name, const std::string& value) {
  const std::wstring wide_name = win32::to_wide(name);
  // GetEnvironmentVariableW answers 0 with ERROR_ENVVAR_NOT_FOUND for a
  // variable that is not set; a set but empty one counts as set.
  ::SetLastError(ERROR_SUCCESS);
  wchar_t probe[1];
  if (::GetEnvironmentVariableW(wide_name.c_str(), probe, 1) != 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND)
    return false;
  const std::wstring wide_value = win32::to_wide(value);
  if (!::SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str())) return false;
  _wputenv_s(wide_name.c_str(), wide_value.c_str());
  return true;
}

}  // namespace serindo::platform
