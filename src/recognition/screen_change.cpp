/*
 * Classifies the capture taken after a click as black, changed or unchanged against the one taken
 * before, and computes the box to capture. Counts are compared as shares of all pixels, so the
 * thresholds do not depend on the region's size.
 */
#include "recognition/screen_change.h"

#include <algorithm>
#include <cstdlib>

namespace serindo {
namespace {

bool is_black(const std::uint8_t* px) { return px[0] <= kBlackLevel && px[1] <= kBlackLevel && px[2] <= kBlackLevel; }

bool moved(const std::uint8_t* a, const std::uint8_t* b) {
  // Only the three colour bytes count; the fourth byte, alpha, is ignored.
  for (int c = 0; c < 3; ++c)
    if (std::abs(int{a[c]} - int{b[c]}) > kChangedLevel) return true;
  return false;
}

}  // namespace

ScreenChange compare_captures(const platform::Image& before, const platform::Image& after) {
  const std::size_t pixels = static_cast<std::size_t>(after.width) * static_cast<std::size_t>(after.height);
  // An empty or too short capture counts as changed, and the check keeps the loops below inside
  // the buffer.
  if (pixels == 0 || after.bgra.size() < pixels * 4) return ScreenChange::kChanged;
  std::size_t black = 0;
  for (std::size_t i = 0; i < pixels; ++i) black += is_black(&after.bgra[i * 4]);
  // Tested before the comparison, so a black capture is reported as black even if the earlier one
  // was black too.
  if (static_cast<double>(black) >= kBlackShare * static_cast<double>(pixels)) return ScreenChange::kBlack;
  if (before.width != after.width || before.height != after.height || before.bgra.size() != after.bgra.size())
    return ScreenChange::kChanged;
  std::size_t changed = 0;
  for (std::size_t i = 0; i < pixels; ++i) changed += moved(&before.bgra[i * 4], &after.bgra[i * 4]);
  // Of 400 pixels, 100 moved ones give kChanged and 99 give kUnchanged.
  return static_cast<double>(changed) >= kChangedShare * static_cast<double>(pixels) ? ScreenChange::kChanged
                                                                                     : ScreenChange::kUnchanged;
}

// For the small class the box is left 449, top 527, width 1355 - 449 = 906 and height 746 - 527 =
// 219.
platform::Rect timetable_watch_region(const NoreunLayout& layout) {
  int left = layout.time_zones[0].left, top = layout.time_zones[0].top;
  int right = left + layout.time_zones[0].width, bottom = top + layout.time_zones[0].height;
  for (const platform::Rect& z : layout.time_zones) {
    left = std::min(left, z.left);
    top = std::min(top, z.top);
    right = std::max(right, z.left + z.width);
    bottom = std::max(bottom, z.top + z.height);
  }
  return {left, top, right - left, bottom - top};
}

}  // namespace serindo
