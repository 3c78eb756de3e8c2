#pragma once

// The density probe as Windows needs it. A per-monitor DPI-aware process is
// told by the screen device context (GetDeviceCaps) the density of the
// moment the user signed in, not the one set since: a user who switches from
// 125 % to 100 % would be refused until the next sign-in. The primary
// monitor's effective density (GetDpiForMonitor) is what the user has set
// now; the device context stays the fallback, and the steps the gate sees
// (get, ask both axes, release) stay as they were. Header only, so the
// choice is the same code in the program and in the tests of each backend.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/probes.h"
#include "platform/scale_factor.h"

namespace serindo::platform {

// The primary monitor's effective pixels per inch on each axis, as the system
// reports it at the moment of asking.
class MonitorDpiSource {
 public:
  virtual ~MonitorDpiSource() = default;
  struct Dpi {
    int x = 0;
    int y = 0;
  };
  // The density, or nothing with `why` saying what failed.
  virtual std::optional<Dpi> effective_dpi(std::string& why) = 0;
};

// Answers the device-capability indexes LOGPIXELSX and LOGPIXELSY with the
// monitor's effective density, asked once per get_dc, and falls back to the
// device context's densities when the monitor cannot say or says 0; any
// other index goes to the device context.
// Threads: one thread at a time.
class CurrentScreenDensity final : public ScreenDensity {
 public:
  CurrentScreenDensity(std::unique_ptr<ScreenDensity> device_context, std::unique_ptr<MonitorDpiSource> monitor)
      : dc_(std::move(device_context)), monitor_(std::move(monitor)) {}

  bool get_dc() override {
    monitor_dpi_.reset();
    why_.clear();
    if (!dc_->get_dc()) return false;
    std::string why;
    std::optional<MonitorDpiSource::Dpi> dpi = monitor_->effective_dpi(why);
    if (dpi && (dpi->x <= 0 || dpi->y <= 0)) {
      why = "the monitor reported " + std::to_string(dpi->x) + " x " + std::to_string(dpi->y) + " dpi";
      dpi.reset();
    }
    if (dpi)
      monitor_dpi_ = dpi;
    else
      why_ = why.empty() ? "the monitor's density is unknown" : why;
    return true;
  }

  int get_device_caps(int index) override {
    if (monitor_dpi_ && index == cLOGPIXELSX) return monitor_dpi_->x;
    if (monitor_dpi_ && index == cLOGPIXELSY) return monitor_dpi_->y;
    return dc_->get_device_caps(index);
  }

  void release_dc() override {
    monitor_dpi_.reset();
    dc_->release_dc();
  }

  std::string fallback_reason() const override { return why_; }

 private:
  std::unique_ptr<ScreenDensity> dc_;
  std::unique_ptr<MonitorDpiSource> monitor_;
  std::optional<MonitorDpiSource::Dpi> monitor_dpi_;  // between get_dc and release_dc
  std::string why_;
};

}  // namespace serindo::platform
