/*
 * Compares the game window's live state with what is wanted and answers with a message for the
 * user, or with nothing when it fits. Preparation runs the window verbs first and then ends in the
 * same geometry check, so a failed verb counts only through the state it leaves behind. A closed
 * window is never turned into a message: its WindowGoneError goes to the caller.
 */
#include "game/window_checks.h"

#include <thread>

#include "base/logging.h"
#include "game/ve_window.h"
#include "shared/const_data.h"

namespace serindo {
namespace {

std::string size_text(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

std::string place_text(int left, int top) {
  std::string text = "(";
  return text.append(std::to_string(left)).append(", ").append(std::to_string(top)).append(")");
}

}  // namespace

std::optional<std::string> odin_window_geometry_refusal(const platform::WindowRef& window, platform::Size size,
                                                        std::optional<platform::Point> corner) {
  // Each query asks the system anew, so the values are kept: the message then shows the very
  // numbers that were compared.
  const int width = window.width(), height = window.height();
  // Size comes first, so a window wrong in both size and place is reported for its size only.
  if (width != size.width || height != size.height)
    return std::string(cMSG_GAME_WINDOW_SIZE_WRONG) + cMSG_GAME_WINDOW_NOW + size_text(width, height) +
           cMSG_GAME_WINDOW_WANTED_SIZE + size_text(size.width, size.height) + ")";
  if (corner) {
    const int left = window.left(), top = window.top();
    if (left != corner->x || top != corner->y)
      return std::string(cMSG_GAME_WINDOW_PLACE_WRONG) + cMSG_GAME_WINDOW_NOW + place_text(left, top) +
             cMSG_GAME_WINDOW_WANTED_PLACE + place_text(corner->x, corner->y) + ")";
  }
  return std::nullopt;
}

std::optional<std::string> odin_window_front_refusal(platform::WindowRef& window, std::chrono::milliseconds grace) {
  if (!window.is_active()) {
    try {
      activate_odin_window(window);
    } catch (const platform::WindowGoneError&) {
      // WindowGoneError is a PlatformError, so without this earlier handler the one below would
      // log it and go on.
      throw;
    } catch (const platform::PlatformError& e) {  // the minimize and restore failed too
      LOG_ERROR("{}", e.what());
    }
  }
  // The grace starts only here, so time spent inside the activation does not use it up.
  const auto until = std::chrono::steady_clock::now() + grace;
  while (!window.is_active()) {
    // Tested after the query, so even a grace of 0 asks the window once.
    if (std::chrono::steady_clock::now() >= until) return std::string(cMSG_GAME_NOT_IN_FRONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::optional<std::string> prepare_odin_window(platform::WindowRef& window, platform::Size size,
                                               platform::Point corner) {
  // Each step goes on after a refusal: the check at the end says what the
  // window ended up as, which is what the user is told.
  auto attempt = [](auto&& verb) {
    try {
      verb();
    } catch (const platform::WindowGoneError&) {
      throw;
    } catch (const platform::PlatformError& e) {
      LOG_ERROR("{}", e.what());
    }
  };
  attempt([&] {
    if (window.is_maximized()) window.restore();
  });
  attempt([&] { window.move(corner.x, corner.y); });
  attempt([&] { window.resize(size.width, size.height); });
  return odin_window_geometry_refusal(window, size, corner);
}

}  // namespace serindo
