/*
 * Asks the platform for administrator rights and turns any exception into a logged false.
 */
#include "app/probes.h"

#include <exception>

#include "base/logging.h"

namespace serindo {

bool is_admin() {
  try {
    return platform::is_admin();
  } catch (const std::exception& e) {
    LOG_ERROR("is_admin: {}", e.what());
  } catch (...) {
    LOG_ERROR("is_admin: unknown error");
  }
  return false;
}

}  // namespace serindo
