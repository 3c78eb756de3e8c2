#pragma once

// The chapter and boss catalogue: the store's list of chapter entries (the
// eight chapters in game order, then the dungeon entry) as typed entries,
// installed once at start-up, and the chapter list a scan walks for a
// character. The store checks the stored list and turns it into these entries
// (store/chapter_catalogue.h).

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "shared/kept_value.h"

namespace serindo {

// A stored catalogue that is refused (store/chapter_catalogue.h), or a
// catalogue that cannot serve the requested chapter list. The message names
// the entry (index and name), the boss and the field.
class ChapBossError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One boss of a chapter, as the catalogue lists it.
struct CatalogueBoss {
  std::string name;  // "bossName": a non-empty text; the name of its record's document
  bool operator==(const CatalogueBoss&) const = default;
};

// One chapter entry. Further fields of the stored entry and its bosses are not
// read and not kept.
struct ChapterEntry {
  KeptValue number;  // "chapNumber": the store's value, kind kept, never interpreted
  std::string name;  // "chapName"
  KeptValue alias;   // "chapAlias": the store's value, kind kept, never interpreted
  // "clickPosSmall" and "clickPos": where the chapter's name is clicked on the
  // timetable, relative to the game window, inside the window of class "s"
  // (1600 x 1005) and "l" (2048 x 1280) respectively.
  platform::Point click_pos_small;
  platform::Point click_pos;
  std::vector<CatalogueBoss> bosses;  // "bossList", in time-zone order; at most kTimeZoneCount

  // The click point of a resolution class: click_pos_small for "s",
  // click_pos for any other.
  const platform::Point& click_point(std::string_view win_res_type) const;

  bool operator==(const ChapterEntry&) const = default;
};

using ChapterCatalogue = std::vector<ChapterEntry>;

// The installed catalogue; empty until install_chapter_boss_info.
// Threads: installed on the GUI thread while the main window is built,
// before any scan can start; read-only afterwards, so the scan worker reads it
// without a lock. Nothing may install while a scan runs.
extern const ChapterCatalogue& CHAPTER_BOSS_INFO_GEMSTONE;

// Replaces the installed catalogue with a checked one as a whole.
void install_chapter_boss_info(ChapterCatalogue catalogue);

// The chapters 0 to max_chap_index of the installed catalogue followed by its
// last entry (the dungeon), all copies. The dungeon copy's click points are
// those of entry max_chap_index + 1, where the dungeon's name stands on the
// timetable for that character. Throws ChapBossError when max_chap_index is
// negative or entry max_chap_index + 1 does not exist.
std::vector<ChapterEntry> get_chap_boss_info_by_charac_max_chap(int max_chap_index);

// The same on a given catalogue.
std::vector<ChapterEntry> get_chap_boss_info_by_charac_max_chap(int max_chap_index, const ChapterCatalogue& catalogue);

}  // namespace serindo
