/*
 * Turns a scenario file into the chapters and bosses that the simulator draws. load_scenario
 * parses the JSON, settles the resolution class, finds the chapter list in an inline or separate
 * catalogue, then builds chapters 0 to max_chap and appends the dungeon. The class must be settled
 * first, because its layout's click_key selects which position of a catalogue entry becomes the
 * chapter's point. JSON errors leave as ScenarioError with the file's path in front.
 */
#include "scenario.h"

#include <filesystem>
#include <fstream>
#include <map>

#include "options.h"

namespace gamesim {
namespace {

using nlohmann::json;

Layout make_small() {
  Layout l;
  l.width = 1600;
  l.height = 1005;
  l.open = {29, 339};
  l.close = {1343, 294};
  const int xs[4] = {449, 677, 904, 1132};
  const int ys[2] = {527, 717};
  // Zones run down a column before moving right: j / 2 picks the column and j % 2 the row, so j =
  // 3 lands at x 677, y 717.
  for (int j = 0; j < 8; ++j) l.zones[j] = {xs[j / 2], ys[j % 2], 223, 29};
  l.label_dx = 6;
  l.label_gap = 7;
  l.font_px = 18;
  l.label_px = 15;
  l.chapter_px = 20;
  l.icon_file = "clockicon_s.png";
  l.click_key = "clickPosSmall";
  return l;
}

Layout make_large() {
  Layout l;
  l.width = 2048;
  l.height = 1280;
  l.open = {33, 372};
  l.close = {1638, 403};
  const int xs[4] = {630, 887, 1144, 1401};
  const int ys[2] = {666, 882};
  for (int j = 0; j < 8; ++j) l.zones[j] = {xs[j / 2], ys[j % 2], 249, 30};
  l.label_dx = 6;
  l.label_gap = 14;
  l.font_px = 19;
  l.label_px = 15;
  l.chapter_px = 22;
  l.icon_file = "clockicon.png";
  l.click_key = "clickPos";
  return l;
}

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

json read_json(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw ScenarioError("cannot open " + utf8(path));
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    throw ScenarioError(utf8(path) + ": " + e.what());
  }
}

// The chapter list inside whatever shape the catalogue came in.
const json* find_chapter_list(const json& j) {
  // The result points into j, so the document has to outlive it. An array is taken as the list
  // without a look at its entries; a wrong shape shows up later, when the fields are read.
  if (j.is_array()) return &j;
  if (!j.is_object()) return nullptr;
  if (auto it = j.find("chapBossList"); it != j.end() && it->is_array()) return &*it;
  for (const auto& [key, value] : j.items()) {
    if (const json* found = find_chapter_list(value)) return found;
  }
  return nullptr;
}

Point read_point(const json& entry, const char* key) {
  const json& p = entry.at(key);
  return {p.at("x").get<int>(), p.at("y").get<int>()};
}

// A plausible remaining time that differs from boss to boss.
std::string default_text(int chapter, int boss) {
  // Chapter 0, boss 2 gives 1 hour 17 minutes. With at most eight bosses the minutes end at 7 * 7
  // + 3 = 52, so they stay below 60.
  return std::to_string(chapter + 1) + "시간 " + std::to_string(boss * 7 + 3) + "분 남음";
}

}  // namespace

const Layout& layout_for(const std::string& res_class) {
  // Built on the first call and kept until the process ends, so callers may hold the returned
  // reference, as Simulator does.
  static const Layout small = make_small();
  static const Layout large = make_large();
  if (res_class == "s") return small;
  if (res_class == "l") return large;
  throw ScenarioError("unknown resolution class '" + res_class + "' (use s or l)");
}

Scenario load_scenario(const std::string& path, const std::string& class_override) {
  const std::filesystem::path file = path_from_utf8(path);
  const json sc = read_json(file);
  Scenario s;
  try {
    s.res_class = sc.value("class", std::string("s"));
    if (!class_override.empty()) s.res_class = class_override;
    const Layout& layout = layout_for(s.res_class);
    s.max_chap = sc.value("max_chap", 6);
    s.initial_chapter = sc.value("initial_chapter", 0);

    // Declared outside the branches because list points into it until the last chapter is built.
    json catalogue_doc;
    if (sc.contains("catalogue")) {
      catalogue_doc = sc.at("catalogue");
    } else if (sc.contains("catalogue_file")) {
      std::filesystem::path cf = path_from_utf8(sc.at("catalogue_file").get<std::string>());
      if (cf.is_relative()) cf = file.parent_path() / cf;
      catalogue_doc = read_json(cf);
    } else {
      throw ScenarioError("the scenario names no catalogue (\"catalogue\" or \"catalogue_file\")");
    }
    const json* list = find_chapter_list(catalogue_doc);
    if (!list || list->size() < 2) throw ScenarioError("the catalogue holds no chapter list");
    // The entry after the last reachable chapter must exist too, since it lends the dungeon its
    // position: max_chap 6 needs at least 8 entries.
    if (s.max_chap < 0 || s.max_chap + 1 >= static_cast<int>(list->size()))
      throw ScenarioError("max_chap " + std::to_string(s.max_chap) + " does not fit a catalogue of " +
                          std::to_string(list->size()) + " entries");

    // Per boss name: a text, or an object with "text", "icon", "blessed".
    std::map<std::string, json> overrides;
    if (sc.contains("bosses")) {
      for (const auto& [name, value] : sc.at("bosses").items()) overrides[name] = value;
    }

    auto make_chapter = [&](const json& entry, int index, Point point, bool dungeon) {
      Chapter c;
      c.name = entry.at("chapName").get<std::string>();
      c.point = point;
      c.dungeon = dungeon;
      int j = 0;
      for (const json& b : entry.at("bossList")) {
        Boss boss;
        boss.name = b.at("bossName").get<std::string>();
        boss.text = default_text(index, j);
        if (auto it = overrides.find(boss.name); it != overrides.end()) {
          if (it->second.is_string()) {
            boss.text = it->second.get<std::string>();
          } else {
            // An object changes just the keys it has: the text falls back to the default one, the
            // icon to drawn and blessed to false.
            boss.text = it->second.value("text", boss.text);
            boss.icon = it->second.value("icon", true);
            boss.blessed = it->second.value("blessed", false);
          }
        }
        c.bosses.push_back(std::move(boss));
        // Layout has eight zones; further bosses of the entry are dropped.
        if (++j == 8) break;  // eight time zones
      }
      return c;
    };

    for (int i = 0; i <= s.max_chap; ++i) {
      const json& e = (*list)[i];
      s.chapters.push_back(make_chapter(e, i, read_point(e, layout.click_key), false));
    }
    // The dungeon stands where the first unreachable chapter's name would.
    const json& dungeon = list->back();
    // Name and bosses come from the list's last entry, the point from entry max_chap + 1. These
    // are the same entry when the list has exactly max_chap + 2.
    s.chapters.push_back(
        make_chapter(dungeon, s.max_chap + 1, read_point((*list)[s.max_chap + 1], layout.click_key), true));
  } catch (const json::exception& e) {
    throw ScenarioError(path + ": " + e.what());
  }
  // The dungeon's index, max_chap + 1, is still accepted. Anything outside the list becomes 0, so
  // the index can be used on chapters unchecked.
  if (s.initial_chapter < 0 || s.initial_chapter >= static_cast<int>(s.chapters.size())) s.initial_chapter = 0;
  return s;
}

}  // namespace gamesim
