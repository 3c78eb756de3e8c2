#pragma once

// Environment probes of the operating system, used by the start-up gate and
// by resource_path. Stateless: every call asks the system again.

#include <memory>
#include <string>

namespace serindo::platform {

// The device context of the whole screen as the density probe sees it: get,
// ask, release. Kept in three steps so the probe's order can be tested with a
// stand-in.
class ScreenDensity {
 public:
  virtual ~ScreenDensity() = default;
  // False when no device context could be obtained.
  virtual bool get_dc() = 0;
  // Logical pixels per inch for index 88 (LOGPIXELSX) or 90 (LOGPIXELSY).
  virtual int get_device_caps(int index) = 0;
  virtual void release_dc() = 0;
  // After get_dc: why the densities are not the primary monitor's current
  // setting but the device context's, which on Windows is the density of
  // the session's start (for example "GetDpiForMonitor failed: ..."); empty
  // when they are the current setting, or when the system has no other.
  virtual std::string fallback_reason() const { return {}; }
};

// Called first thing in main, before any other call into the toolkit or the
// facility: on X11 it enables Xlib's thread support (XInitThreads), so the GUI
// thread and the scan worker may both talk to the X server; on Windows it
// declares the process DPI-aware, so the density probe sees real densities.
void prepare_process();

// A fresh density probe of the primary screen: on Windows the primary
// monitor's effective density as the user has set it now, or, where the
// system cannot say, the screen device context's (platform/monitor_density.h).
std::unique_ptr<ScreenDensity> screen_density();

// True when the process runs with administrator rights (root on Linux).
// Any error while asking gives false.
bool is_admin();

// The absolute directory that holds the running executable.
std::string executable_dir();

}  // namespace serindo::platform
