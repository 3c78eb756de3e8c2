#pragma once

// What the simulated game shows: the timetable's chapters as the character
// sees them, and for each boss its remaining-time text, whether its clock icon
// is drawn and whether it is a blessed one.

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace gamesim {

struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Point {
  int x = 0, y = 0;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

struct Boss {
  std::string name;
  std::string text;  // what the time zone shows right of the icon
  bool icon = true;
  bool blessed = false;
};

struct Chapter {
  std::string name;
  Point point;  // centre of the chapter's name on the timetable
  bool dungeon = false;
  std::vector<Boss> bosses;
};

// The fixed screen layout of one resolution class.
struct Layout {
  int width = 0, height = 0;
  Point open, close;
  Rect zones[8];
  int label_dx = 6;     // the name label's left edge right of its zone's
  int label_gap = 7;    // between the name label's bottom and its zone's top
  int font_px = 18;     // time texts
  int label_px = 15;    // name labels
  int chapter_px = 20;  // chapter names
  std::string icon_file;
  const char* click_key = "clickPosSmall";
};

const Layout& layout_for(const std::string& res_class);

struct Scenario {
  std::string res_class = "s";
  int max_chap = 6;
  std::vector<Chapter> chapters;  // as shown: reachable chapters, then the dungeon
  int initial_chapter = 0;
};

// Reads a scenario file. The catalogue is either inline ("catalogue") or a
// file ("catalogue_file", relative to the scenario), in any of the shapes the
// store seed uses: a list of chapter entries, an object holding
// "chapBossList", or a seed that nests one.
Scenario load_scenario(const std::string& path, const std::string& class_override);

}  // namespace gamesim
