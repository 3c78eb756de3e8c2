/*
 * Probes the display and the process, locates the resource folder, and checks or trims text. The
 * resolution class comes from one size, taken from the installed source or else from wx, and
 * matched against a fixed list. Resource paths are rebuilt from the base directory at each call,
 * so in the fallback case they follow the current directory. The display size source is the one
 * piece of state kept here.
 */
#include "app/common.h"

#include <wx/gdicmn.h>

#include <filesystem>
#include <mutex>

#include "app/logging.h"
#include "platform/scale_factor.h"
#include "shared/const_data.h"

namespace serindo {
namespace {

// Set once by tests before other threads run; read on any thread.
DisplaySizeSource& display_size_source() {
  static DisplaySizeSource source;
  return source;
}

}  // namespace

void set_display_size_source(DisplaySizeSource source) { display_size_source() = std::move(source); }

std::string win_res_type_of(int width, int height) {
  // The match is exact: 1920 x 1080 is small, while 1920 x 1079 or a rotated 1080 x 1920 falls
  // through to unsupported.
  if (width == 1920 && (height == 1200 || height == 1080)) return cWIN_RES_TYPE_SMALL;
  if ((width == 2560 && (height == 1440 || height == 1600)) || (width == 5120 && height == 1440) ||
      (width == 3840 && height == 1600))
    return cWIN_RES_TYPE_LARGE;
  return cWIN_RES_TYPE_NONSUPPORT;
}

std::string get_win_res_type() {
  DisplaySize size;
  if (display_size_source()) {
    size = display_size_source()();
  } else {
    wxSize s = wxGetDisplaySize();
    size = {s.GetWidth(), s.GetHeight()};
  }
  LOG_DEBUG("{}{} x {}", cLOG_GET_WIN_RES_TYPE, size.width, size.height);
  return win_res_type_of(size.width, size.height);
}

std::optional<double> get_scale_factor(platform::ScreenDensity& screen) {
  return platform::measure_scale_factor(screen);
}

std::optional<double> get_scale_factor() {
  auto screen = platform::screen_density();
  return get_scale_factor(*screen);
}

bool is_admin() {
  try {
    return platform::is_admin();
  } catch (...) {
    // A probe that throws counts as no administrator rights.
    return false;
  }
}

std::string resource_base_dir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string exe_dir = platform::executable_dir();
  if (!exe_dir.empty()) {
    fs::path dir(exe_dir);
    // Both folders must exist; with the error_code overload a failed lookup reads as false and
    // leads to the fallback below.
    if (fs::is_directory(dir / "auth", ec) && fs::is_directory(dir / "images", ec)) return dir.string();
  }
  return fs::absolute(fs::current_path(ec), ec).string();
}

std::string resource_path(std::string_view relative_path) {
  return (std::filesystem::path(resource_base_dir()) / std::filesystem::path(std::string(relative_path))).string();
}

bool is_valid_discord_server_id(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return text.size() >= 17 && text.size() <= 19;
}

std::string trim(std::string_view text) {
  // ASCII white space plus the Unicode blanks a paste from a chat client can
  // carry (no-break space U+00A0, ideographic space U+3000, BOM U+FEFF).
  auto is_space_at = [&](size_t i, size_t& len) -> bool {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      len = 1;
      return true;
    }
    auto starts = [&](std::string_view s) { return text.substr(i, s.size()) == s; };
    if (starts("\xC2\xA0")) {
      len = 2;
      return true;
    }
    if (starts("\xE3\x80\x80") || starts("\xEF\xBB\xBF")) {
      len = 3;
      return true;
    }
    return false;
  };
  size_t begin = 0, len = 0;
  while (begin < text.size() && is_space_at(begin, len)) begin += len;
  size_t end = text.size();
  // Going backwards the length of a blank is not known, so 1, 2 and 3 bytes are tried. Requiring
  // len == l keeps a match from running past end. For "a" followed by C2 A0, l = 1 sees A0 alone
  // and fails, then l = 2 matches and end drops from 3 to 1.
  while (end > begin) {
    bool found = false;
    for (size_t l : {1u, 2u, 3u}) {
      if (end >= begin + l && is_space_at(end - l, len) && len == l) {
        end -= l;
        found = true;
        break;
      }
    }
    if (!found) break;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace serindo
