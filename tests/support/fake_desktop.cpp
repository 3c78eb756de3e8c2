#include "support/fake_desktop.h"

#include <algorithm>
#include <cstring>

namespace serindo::testsupport {

using platform::PlatformError;

// Returns the window itself so that getters can check and read in one expression; verbs call it
// first, so a request to a closed window throws without being recorded.
const FakeWindow& FakeWindow::checked() const {
  if (gone_) throw platform::WindowGoneError("the window " + std::to_string(handle_) + " no longer exists");
  return *this;
}

std::string FakeWindow::title() const { return checked().title_; }

void FakeWindow::request_activate() {
  checked();
  verbs.push_back("activate");
  if (refuse_activation_ || stay_inactive_) throw PlatformError("activation refused");
  if (ignore_requests_) return;
  minimized_ = false;
  if (desktop_)
    desktop_->raise_and_activate(*this);
  else
    active_ = true;
}

void FakeWindow::request_minimize() {
  checked();
  verbs.push_back("minimize");
  if (ignore_requests_) return;
  minimized_ = true;
  active_ = false;
}

void FakeWindow::request_restore() {
  checked();
  verbs.push_back("restore");
  if (ignore_requests_) return;
  // As Windows does: a minimized window comes back as it was, maximized
  // perhaps; a shown maximized one goes back to its own size.
  if (minimized_)
    minimized_ = false;
  else
    maximized_ = false;
  if (stay_inactive_) return;
  if (desktop_)
    desktop_->raise_and_activate(*this);
  else
    active_ = true;
}

void FakeWindow::request_resize(int width, int height) {
  checked();
  verbs.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
  if (ignore_requests_) return;
  const platform::Size taken = size_rule_ ? size_rule_({width, height}) : platform::Size{width, height};
  box_.width = taken.width;
  box_.height = taken.height;
}

void FakeWindow::request_move(int left, int top) {
  checked();
  verbs.push_back("move " + std::to_string(left) + "," + std::to_string(top));
  if (ignore_requests_) return;
  box_.left = left;
  box_.top = top;
}

// Showing an empty image allocates the black screen buffer, so a capture works before the test
// shows anything.
FakeDesktop::FakeDesktop(platform::Size size) : size_(size) { show({}); }

std::vector<platform::WindowPtr> FakeDesktop::list_windows() {
  return std::vector<platform::WindowPtr>(windows_.begin(), windows_.end());
}

platform::Point FakeDesktop::pointer_position() {
  if (locked_) throw platform::InputDesktopError("GetCursorPos failed: Access is denied. (error 5)");
  return pointer_;
}

platform::WindowPtr FakeDesktop::foreground_window() {
  if (foreground_none_ > 0) {
    --foreground_none_;
    return nullptr;
  }
  if (locked_) return nullptr;
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
    if (!(*it)->gone_ && (*it)->active_)
      for (const auto& w : windows_)
        if (w.get() == *it) return w;
  return nullptr;
}

platform::WindowPtr FakeDesktop::window_at(platform::Point p) {
  if (locked_) return nullptr;
  for (bool topmost : {true, false})
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      const FakeWindow& w = **it;
      const platform::Rect& b = w.box_;
      if (w.topmost_ != topmost || w.gone_ || w.minimized_ || !w.enabled_) continue;
      if (p.x < b.left || p.y < b.top || p.x >= b.left + b.width || p.y >= b.top + b.height) continue;
      for (const auto& shared : windows_)
        if (shared.get() == *it) return shared;
    }
  return nullptr;
}

void FakeDesktop::raise_and_activate(FakeWindow& window) {
  std::erase(stack_, &window);
  stack_.push_back(&window);
  for (FakeWindow* w : stack_) w->active_ = w == &window;
}

void FakeDesktop::send_click(int x, int y) {
  if (locked_) throw platform::InputDesktopError("SendInput of a click failed: Access is denied. (error 5)");
  clicks.push_back({x, y});
  if (on_click) on_click({x, y});
}

platform::Image FakeDesktop::grab(const platform::Rect& region) {
  captures.push_back(region);
  if (on_capture) on_capture(region);
  platform::Image out;
  out.width = region.width;
  out.height = region.height;
  out.bgra.resize(static_cast<std::size_t>(region.width) * region.height * 4);
  for (std::size_t i = 3; i < out.bgra.size(); i += 4) out.bgra[i] = 255;
  // The part of the region on the primary screen; the rest stays black.
  const int left = std::max(region.left, 0), right = std::min(region.left + region.width, size_.width);
  for (int y = std::max(region.top, 0); y < std::min(region.top + region.height, size_.height) && left < right; ++y)
    std::memcpy(&out.bgra[(static_cast<std::size_t>(y - region.top) * region.width + (left - region.left)) * 4],
                &screen_.bgra[(static_cast<std::size_t>(y) * size_.width + left) * 4],
                static_cast<std::size_t>(right - left) * 4);
  return out;
}

std::shared_ptr<FakeWindow> FakeDesktop::add_window(const std::string& title, platform::Rect box) {
  auto window = std::make_shared<FakeWindow>(title, next_handle_++, box);
  window->desktop_ = this;
  windows_.push_back(window);
  stack_.push_back(window.get());
  return window;
}

void FakeDesktop::show(const platform::Image& screen) {
  // A change of screen size passes shown_ itself, which needs no copy. Keeping it uncropped lets a
  // larger screen reveal pixels that a smaller one cut off.
  if (&screen != &shown_) shown_ = screen;
  screen_.width = size_.width;
  screen_.height = size_.height;
  screen_.bgra.assign(static_cast<std::size_t>(size_.width) * size_.height * 4, 0);
  for (std::size_t i = 3; i < screen_.bgra.size(); i += 4) screen_.bgra[i] = 255;
  const int w = std::min(shown_.width, size_.width), h = std::min(shown_.height, size_.height);
  for (int y = 0; y < h; ++y)
    std::memcpy(&screen_.bgra[static_cast<std::size_t>(y) * size_.width * 4],
                &shown_.bgra[static_cast<std::size_t>(y) * shown_.width * 4], static_cast<std::size_t>(w) * 4);
}

}  // namespace serindo::testsupport
