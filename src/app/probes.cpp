#include "app/probes.h"

#include <exception>

#include "base/logging.h"
#include "platform/scale_factor.h"

namespace serindo {

std::optional<double> get_scale_factor(platform::ScreenDensity& screen) {
  return platform::measure_scale_factor(screen);
}

std::optional<double> get_scale_factor() {
  auto screen = platform::screen_density();
  return get_scale_factor(*screen);
}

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
