/*
 * Sorts the primary display's exact pixel size into a resolution class and measures its scale
 * factor, logging the size found and any fallback the measurement reports.
 */
#include "game/resolution.h"

#include "base/logging.h"
#include "platform/scale_factor.h"
#include "shared/const_data.h"

namespace serindo {

std::string win_res_type_of(int width, int height) {
  // Only these exact pairs count: 1920 x 1440 has a known width and a known height but ends as
  // unsupported.
  if (width == 1920 && (height == 1200 || height == 1080)) return cWIN_RES_TYPE_SMALL;
  if ((width == 2560 && (height == 1440 || height == 1600)) || (width == 5120 && height == 1440) ||
      (width == 3840 && height == 1600))
    return cWIN_RES_TYPE_LARGE;
  return cWIN_RES_TYPE_NONSUPPORT;
}

std::string get_win_res_type(platform::Desktop& desktop) {
  const platform::Size size = desktop.screen_size();
  LOG_DEBUG("{}{} x {}", cLOG_GET_WIN_RES_TYPE, size.width, size.height);
  return win_res_type_of(size.width, size.height);
}

std::optional<double> get_scale_factor(platform::ScreenDensity& screen) {
  std::optional<double> scale = platform::measure_scale_factor(screen);
  // The reason is only logged; the measured value, or its absence, is returned unchanged either
  // way.
  if (const std::string why = screen.fallback_reason(); !why.empty())
    LOG_INFO("{}{}", cLOG_SCALE_AT_SESSION_START, why);
  return scale;
}

std::optional<double> get_scale_factor() {
  auto screen = platform::screen_density();
  return get_scale_factor(*screen);
}

}  // namespace serindo
