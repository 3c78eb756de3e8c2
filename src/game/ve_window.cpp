/*
 * Keeps the shared list of windows titled "odin" and works with single windows from it: activating
 * one, turning window-relative positions into screen positions, and finding a template in a screen
 * region. reset_odin_windows fills owlist, and check_odin_window then looks windows up by index;
 * both hold the same mutex while they touch the list.
 */
#include "game/ve_window.h"

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>

#include "base/logging.h"
#include "base/text.h"
#include "game/image.h"

namespace serindo {
namespace {

std::mutex owlist_mutex;

// The whole trimmed title must match, ignoring ASCII case: "ODIN" does, "Odin 2" does not.
bool is_odin_title(const std::string& title) {
  std::string name = trim(title);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name == "odin";
}

void wait_seconds(double seconds) {
  // Written as a negation so that NaN returns here as well as zero and negative values.
  if (!(seconds > 0)) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

constexpr double kClockIconConfidence = 0.7;

// A window's corner plus a relative offset, in 64 bits: a sum that no screen
// coordinate can hold is an error, never a wrapped int.
int offset(int corner, int relative) {
  const std::int64_t sum = static_cast<std::int64_t>(corner) + relative;
  if (sum < INT32_MIN || sum > INT32_MAX)
    throw std::out_of_range("a window-relative position beyond the screen's coordinates: " + std::to_string(corner) +
                            " + " + std::to_string(relative));
  return static_cast<int>(sum);
}

}  // namespace

std::vector<VeWindow> owlist;

std::mutex& owlist_lock() { return owlist_mutex; }

std::vector<VeWindow>& reset_odin_windows(platform::Desktop& desktop) {
  std::lock_guard lock(owlist_lock());
  owlist.clear();
  for (const platform::WindowPtr& window : desktop.list_windows()) {
    try {
      std::string title = window->title();
      if (!is_odin_title(title)) continue;
      std::string handle = std::to_string(window->handle());
      // Queried before the push_back, so a window that vanishes during these calls throws before
      // it gets into the list.
      int width = window->width();
      int height = window->height();
      owlist.push_back(VeWindow{window, title + "- " + handle});
      LOG_DEBUG("{}-{} : {} x {}", title, handle, width, height);
    } catch (const platform::WindowGoneError&) {
      // Closed between the enumeration and the look at it: not a window any more.
    }
  }
  return owlist;
}

std::pair<platform::WindowPtr, bool> check_odin_window(int selection_index, bool force_active, double delay_time) {
  platform::WindowPtr window;
  {
    // Held only for the lookup: the pointer is copied out, so the waits below do not block a
    // rebuild of the list.
    std::lock_guard lock(owlist_lock());
    if (selection_index < 0 || static_cast<std::size_t>(selection_index) >= owlist.size()) return {nullptr, false};
    window = owlist[static_cast<std::size_t>(selection_index)].gw_window;
  }
  int width = window->width();
  int height = window->height();
  LOG_DEBUG("{} x {}", width, height);
  // An active window is returned at once, without the delay.
  if (window->is_active()) return {window, true};
  if (force_active) {
    activate_odin_window(*window);
    wait_seconds(delay_time);
    // Here true means that activation was requested; is_active is not asked again.
    return {window, true};
  }
  wait_seconds(delay_time);
  return {window, false};
}

void activate_odin_window(platform::WindowRef& window) {
  try {
    window.activate();
  } catch (const platform::WindowGoneError&) {
    // Passed on because a closed window cannot be minimized or restored; the fallback below is for
    // other platform failures.
    throw;
  } catch (const platform::PlatformError& e) {
    LOG_DEBUG("{}", e.what());
    window.minimize();
    window.restore();
  }
}

platform::Point get_abs_position(const platform::WindowRef& window, int rx, int ry) {
  return {offset(window.left(), rx), offset(window.top(), ry)};
}

platform::Rect get_abs_region(const platform::WindowRef& window, const platform::Rect& region) {
  // Only the corner moves: with the window at (100, 50), a region at (20, 10) starts at (120, 60)
  // and keeps its size.
  return {offset(window.left(), region.left), offset(window.top(), region.top), region.width, region.height};
}

std::optional<platform::Rect> get_loc_on_region(platform::Desktop& desktop, const platform::Image& templ,
                                                const platform::Rect& region) {
  auto found = locate_on_screen(desktop, templ, region, true, kClockIconConfidence);
  if (!found) return std::nullopt;
  return truncate_box(found->left, found->top, found->width, found->height);
}

}  // namespace serindo
