// Environment probes on Windows.
#include "platform/probes.h"

#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/monitor_density.h"
#include "platform/win32/win32_text.h"

namespace serindo::platform {
namespace {

// The device context of the whole screen (window handle 0): GetDC answers
// null when it fails, GetDeviceCaps 0 for an index it does not know. Each probe holds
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

// "<what> failed: <system message> (HRESULT 0x...)".
std::string hresult_failure(HRESULT hr, const std::string& what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
  std::string text = what + " failed";
  std::string message = win32::system_message(static_cast<unsigned long>(hr));
  if (!message.empty()) text += ": " + message;
  return text + " (HRESULT " + code + ")";
}

// GetDpiForMonitor (shcore.dll, Windows 8.1 on), looked up once and kept:
// the library stays loaded for the life of the process.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int kMdtEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

struct Shcore {
  GetDpiForMonitorFn get_dpi_for_monitor = nullptr;
  std::string missing;  // why get_dpi_for_monitor is null
};

const Shcore& shcore() {
  static const Shcore loaded = [] {
    Shcore s;
    HMODULE module = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) {
      DWORD code = GetLastError();
      std::string message = win32::system_message(code);
      s.missing = "shcore.dll could not be loaded" + (message.empty() ? "" : ": " + message) + " (error " +
                  std::to_string(code) + ")";
      return s;
    }
    s.get_dpi_for_monitor =
        reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(GetProcAddress(module, "GetDpiForMonitor")));
    if (!s.get_dpi_for_monitor) s.missing = "shcore.dll has no GetDpiForMonitor";
    return s;
  }();
  return loaded;
}

// The primary monitor (the one whose corner is (0, 0)) as the user has set
// its scale now. MonitorFromPoint with MONITOR_DEFAULTTOPRIMARY always
// answers a monitor; GetDpiForMonitor fails with an HRESULT (E_INVALIDARG for
// a bad monitor or type), and its answer is in the process's own DPI terms,
// which are physical for the per-monitor aware process prepare_process makes.
class Win32MonitorDpi final : public MonitorDpiSource {
 public:
  std::optional<Dpi> effective_dpi(std::string& why) override {
    const Shcore& s = shcore();
    if (!s.get_dpi_for_monitor) {
      why = s.missing;
      return std::nullopt;
    }
    HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (!primary) {
      why = "MonitorFromPoint found no primary monitor";
      return std::nullopt;
    }
    UINT x = 0, y = 0;
    HRESULT hr = s.get_dpi_for_monitor(primary, kMdtEffectiveDpi, &x, &y);
    if (FAILED(hr)) {
      why = hresult_failure(hr, "GetDpiForMonitor");
      return std::nullopt;
    }
    return Dpi{static_cast<int>(x), static_cast<int>(y)};
  }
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

std::unique_ptr<ScreenDensity> screen_density() {
  return std::make_unique<CurrentScreenDensity>(std::make_unique<Win32ScreenDensity>(),
                                                std::make_unique<Win32MonitorDpi>());
}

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
