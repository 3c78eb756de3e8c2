#include "platform/environment.h"

#include <cstdlib>

namespace serindo::platform {

bool set_environment_default(const std::string& name, const std::string& value) {
  if (std::getenv(name.c_str()) != nullptr) return false;
  return ::setenv(name.c_str(), value.c_str(), 0) == 0;
}

}  // namespace serindo::platform
