#pragma once

// Environment probes and small shared helpers: resolution class, display
// scale, administrator test, resource paths, the Discord server ID test.
// Stateless; safe on the GUI thread and on the scan worker thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/probes.h"

namespace serindo {

struct DisplaySize {
  int width = 0;
  int height = 0;
};

// Where get_win_res_type learns the primary display's size: wxGetDisplaySize
// unless a test installs a stand-in. Install before any other thread runs.
using DisplaySizeSource = std::function<DisplaySize()>;
void set_display_size_source(DisplaySizeSource source);  // empty = back to wx

// The resolution class of the primary display: "s", "l" or "n". Writes the
// debug record "get_win_res_type - <w> x <h>".
std::string get_win_res_type();
// The class of an exact pixel size, without asking the display.
std::string win_res_type_of(int width, int height);

// 1.0 at 96 dpi on both axes; absent when not measurable.
std::optional<double> get_scale_factor();
std::optional<double> get_scale_factor(platform::ScreenDensity& screen);

bool is_admin();

// The resource base directory: the executable's own folder when it holds the
// packaged distribution's resource folders "auth" and "images"; otherwise the
// current working directory, made absolute.
std::string resource_base_dir();
// relative_path uses forward slashes ("auth/firebase.json").
std::string resource_path(std::string_view relative_path);

// 17 to 19 characters, every one a digit 0 to 9. Trims nothing.
bool is_valid_discord_server_id(std::string_view text);

// Leading and trailing white space removed (ASCII and Unicode blanks).
std::string trim(std::string_view text);

}  // namespace serindo
