#pragma once

// The display scale of a density probe, as the start-up gate asks for it: get
// the screen's device context, ask both densities, release the context, then
// judge. Header only, so the probe's arithmetic is the same code in the
// program and in the tests of each backend.

#include <optional>

#include "platform/probes.h"

namespace serindo::platform {

// The device-capability indexes LOGPIXELSX and LOGPIXELSY (named apart from
// the macros of <windows.h>).
inline constexpr int cLOGPIXELSX = 88;
inline constexpr int cLOGPIXELSY = 90;
inline constexpr double cDENSITY_AT_100_PERCENT = 96.0;

// 1.0 at 96 dpi on both axes, 1.25 at 120, 1.5 at 144. Absent when no device
// context was obtained (nothing is released then), when either density is 0,
// or when the two axes differ.
inline std::optional<double> measure_scale_factor(ScreenDensity& screen) {
  if (!screen.get_dc()) return std::nullopt;
  int dpi_x = screen.get_device_caps(cLOGPIXELSX);
  int dpi_y = screen.get_device_caps(cLOGPIXELSY);
  screen.release_dc();
  if (dpi_x == 0 || dpi_y == 0) return std::nullopt;
  double scale_x = dpi_x / cDENSITY_AT_100_PERCENT;
  double scale_y = dpi_y / cDENSITY_AT_100_PERCENT;
  if (scale_x != scale_y) return std::nullopt;
  return scale_x;
}

}  // namespace serindo::platform
