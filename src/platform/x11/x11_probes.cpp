// Environment probes on Linux/X11.
#include "platform/probes.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace serindo::platform {
namespace {

// The X server's idea of the logical density: the screen's size in pixels
// over its size in millimetres, rounded to whole pixels per inch as
// GetDeviceCaps reports them. Each probe opens its own connection, so it is
// safe on any thread.
class X11ScreenDensity final : public ScreenDensity {
 public:
  ~X11ScreenDensity() override {
    if (display_) XCloseDisplay(display_);
  }
  bool get_dc() override {
    display_ = XOpenDisplay(nullptr);
    return display_ != nullptr;
  }
  int get_device_caps(int index) override {
    if (!display_) return 0;
    int screen = DefaultScreen(display_);
    int pixels = 0, mm = 0;
    if (index == 88) {
      pixels = DisplayWidth(display_, screen);
      mm = DisplayWidthMM(display_, screen);
    } else if (index == 90) {
      pixels = DisplayHeight(display_, screen);
      mm = DisplayHeightMM(display_, screen);
    } else {
      return 0;
    }
    if (mm <= 0) return 0;
    return static_cast<int>(std::lround(pixels * 25.4 / mm));
  }
  void release_dc() override {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
  }

 private:
  Display* display_ = nullptr;
};

}  // namespace

void prepare_process() { XInitThreads(); }

std::unique_ptr<ScreenDensity> screen_density() { return std::make_unique<X11ScreenDensity>(); }

bool is_admin() { return geteuid() == 0; }

std::string executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

}  // namespace serindo::platform
