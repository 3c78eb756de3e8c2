#include "game/window_checks.h"

#include <thread>

#include "base/logging.h"
#include "base/text.h"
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

std::string quoted_window_title(std::string_view title) {
  const std::string line = escape_control_characters(title);
  // Cut by characters, never inside a UTF-8 sequence (the escaped line is
  // valid UTF-8).
  std::size_t chars = 0, cut = line.size();
  for (std::size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
    if (chars == kWindowTitleMaxChars) {
      cut = i;
      break;
    }
    ++chars;
  }
  // Appended piece by piece: one expression of operator+ makes MinGW's GCC 12
  // warn of an overlap (-Wrestrict) that cannot happen.
  std::string quoted = "\"";
  quoted.append(line, 0, cut);
  if (cut < line.size()) quoted += "…";
  quoted += '"';
  return quoted;
}

namespace {

bool same_window(const platform::WindowPtr& a, const platform::WindowRef& b) { return a && a->handle() == b.handle(); }

// Whether the game is in front and under the click point.
bool game_takes_the_click(platform::Desktop& desktop, const platform::WindowRef& window, platform::Point click) {
  return same_window(desktop.foreground_window(), window) && same_window(desktop.window_at(click), window);
}

// The other window's title, or nothing when it has none or went away.
std::optional<std::string> title_of(const platform::WindowPtr& other) {
  if (!other) return std::nullopt;
  try {
    std::string title = other->title();
    if (trim(title).empty()) return std::nullopt;
    return title;
  } catch (const platform::PlatformError&) {
    return std::nullopt;
  }
}

// Why the click does not go out: the window that took the front, else the
// one over the point, named by its title.
std::string refusal_reason(platform::Desktop& desktop, const platform::WindowRef& window, platform::Point click) {
  for (const platform::WindowPtr& other : {desktop.foreground_window(), desktop.window_at(click)}) {
    if (!other || same_window(other, window)) continue;
    if (std::optional<std::string> title = title_of(other))
      return std::string(cMSG_OTHER_WINDOW_OVER_GAME) + quoted_window_title(*title);
  }
  return cMSG_GAME_NOT_IN_FRONT;
}

}  // namespace

std::optional<std::string> odin_click_refusal(platform::Desktop& desktop, platform::WindowRef& window,
                                              platform::Point click, std::chrono::milliseconds grace) {
  desktop.pointer_position();  // a locked screen says so here, before any window is asked
  window.is_active();          // a gone game window throws here
  if (game_takes_the_click(desktop, window, click)) return std::nullopt;
  LOG_DEBUG("{}{}", cLOG_GAME_BROUGHT_BACK, refusal_reason(desktop, window, click));
  try {
    activate_odin_window(window);
  } catch (const platform::WindowGoneError&) {
    throw;
  } catch (const platform::PlatformError& e) {  // the minimize and restore failed too
    LOG_ERROR("{}", e.what());
  }
  const auto until = std::chrono::steady_clock::now() + grace;
  std::optional<std::chrono::steady_clock::time_point> held_since;
  while (true) {
    const auto now = std::chrono::steady_clock::now();
    if (game_takes_the_click(desktop, window, click)) {
      if (!held_since) held_since = now;
      if (now - *held_since >= kOdinFrontHold) return std::nullopt;
    } else {
      held_since.reset();
      if (now >= until) return refusal_reason(desktop, window, click);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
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
