#pragma once

// The chapter and boss catalogue: the store's list of chapter entries (the
// eight chapters in game order, then the dungeon entry), installed once at
// start-up, and the chapter list a scan walks for a character.

#include <stdexcept>
#include <string>
#include <vector>

#include "shared/value.h"

namespace serindo {

// A catalogue that cannot serve the requested chapter list (a missing element,
// click point or coordinate). The message names the index and field.
class ChapBossError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The installed catalogue, a list; empty until install_chapter_boss_info.
// Thread rules: installed on the GUI thread while the main window is built,
// before any scan can start; read-only afterwards, so the scan worker reads it
// without a lock. Nothing may install while a scan runs.
extern const Value& CHAPTER_BOSS_INFO_GEMSTONE;

// Replaces the installed catalogue as a whole. Throws ChapBossError when the
// value is not a list (the catalogue then stays as it was).
void install_chapter_boss_info(Value catalogue);

// The chapters 0 to max_chap_index of the installed catalogue followed by its
// last element (the dungeon), all deep copies. The dungeon copy's
// "clickPosSmall" and "clickPos" are new points holding only "x" and "y" of
// element max_chap_index + 1, where the dungeon's name stands on the timetable
// for that character. Throws ChapBossError when max_chap_index is negative,
// element max_chap_index + 1 does not exist, or it lacks a click point or a
// coordinate; nothing else in the entries is read.
std::vector<Value> get_chap_boss_info_by_charac_max_chap(int max_chap_index);

// The same on a given catalogue.
std::vector<Value> get_chap_boss_info_by_charac_max_chap(int max_chap_index, const Value& catalogue);

}  // namespace serindo
