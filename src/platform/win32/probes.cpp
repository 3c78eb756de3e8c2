// Environment probes on Windows.
#include "platform/probes.h"

#include <shlobj.h>
#include <windows.h>

#include <filesystem>
#include <vector>

#include "platform/win32/text.h"

namespace serindo::platform {
namespace {

// The device context of the whole screen (window handle 0). Each probe holds
// its own context, so probes are safe on any thread; one probe is used by one
// thread at a time.
class Win32ScreenDensity final : public ScreenDensity {
 public:
  ~Win32ScreenDensity() override { release_dc(); }
  bool get_dc() override {
    release_dc();
    dc_ = GetDC(nullptr);
    return dc_ != nullptr;
  }
  int get_device_caps(int index) override { return dc_ ? GetDeviceCaps(dc_, index) : 0; }
  void release_dc() override {
    if (dc_) ReleaseDC(nullptr, dc_);
    dc_ = nullptr;
  }

 private:
  HDC dc_ = nullptr;
};

// DPI_AWARENESS_CONTEXT values, spelled out so the code builds against SDKs
// older than Windows 10 1703 as well.
const auto kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
const auto kPerMonitorAware = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));

}  // namespace

// A DPI-unaware process is shown a virtual 96 dpi and scaled bitmaps, so the
// density probe, the captures and the click points would all be wrong at any
// scale but 100 %. The application manifest declares per-monitor awareness
// already; this call covers a build or a launch without it. The function is
// looked up at run time: Windows 10 before 1607 does not have it, and 1607
// knows only the first per-monitor mode.
void prepare_process() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto set_context = user32 ? reinterpret_cast<SetContext>(
                                  reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                            : nullptr;
  if (set_context) {
    if (set_context(kPerMonitorAwareV2)) return;
    // Already declared (by the manifest or an earlier call): keep that.
    if (GetLastError() == ERROR_ACCESS_DENIED) return;
    if (set_context(kPerMonitorAware)) return;
    if (GetLastError() == ERROR_ACCESS_DENIED) return;
  }
  SetProcessDPIAware();
}

std::unique_ptr<ScreenDensity> screen_density() { return std::make_unique<Win32ScreenDensity>(); }

bool is_admin() { return IsUserAnAdmin() != FALSE; }

std::string executable_dir() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      std::filesystem::path exe(std::wstring(buffer.data(), n));
      return win32::to_utf8(exe.parent_path().wstring());
    }
    // Truncated: the path is longer than the buffer (long paths allow 32767).
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace serindo::platform
