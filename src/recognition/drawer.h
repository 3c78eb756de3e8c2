#pragma once

// The fixed layout of the game's boss timetable screen (noreun) per resolution
// class: where to click and where to read, in pixels relative to the game
// window's top-left corner. They hold for the window size the main window
// sets for the class (1600 x 1005 for "s", 2048 x 1280 for "l"), a display
// scale of 100 % and the game's interface scale of 0.8.
//
// Relative points use platform::Point {x, y}; relative regions use
// platform::Rect with left = x and top = y from the window's corner. The class
// "n" has no entry anywhere.
//
// Threads: any thread; read-only data.

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "platform/desktop.h"

namespace serindo {

template <class T>
using DrawerTable = std::map<std::string, T, std::less<>>;

// Number of time zones on the timetable: a chapter shows at most eight bosses.
inline constexpr std::size_t kTimeZoneCount = 8;

// The game window's size in each class, as the main window sets it: every
// relative point and region of a class lies inside it.
struct GameWindowSize {
  int width;
  int height;
};
inline constexpr GameWindowSize kGameWindowSizeSmall{1600, 1005};
inline constexpr GameWindowSize kGameWindowSizeLarge{2048, 1280};

// The point clicked to open the timetable.
extern const DrawerTable<platform::Point> noreun_time_table_drawer;
// The timetable's close button.
extern const DrawerTable<platform::Point> noreun_time_table_close_btn_drawer;
// Zone j holds boss j's clock icon and remaining time: four columns of two,
// numbered column by column, the top zone of a column first.
extern const DrawerTable<std::array<platform::Rect, kTimeZoneCount>> time_zone_drawer;
// Where "축복" shows for a blessed 티르, 토르 or 오딘, keyed by boss name.
extern const DrawerTable<DrawerTable<platform::Rect>> chuck_boss_check_zone_drawer;

// The clock icon template of a class, relative to the resource base
// directory: "images/clockicon_s.png" for "s", "images/clockicon.png" for
// any other class.
const char* clock_icon_template(std::string_view win_res_type);

// Everything a scan looks up for one supported class.
struct NoreunLayout {
  platform::Point open;
  platform::Point close;
  std::array<platform::Rect, kTimeZoneCount> time_zones;
  DrawerTable<platform::Rect> chuck_zones;
  std::string icon_template;
};

// The layout of "s" or "l"; throws std::out_of_range for any other class.
const NoreunLayout& layout_for(std::string_view win_res_type);

}  // namespace serindo
