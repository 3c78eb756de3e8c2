#pragma once

// The chapter and boss catalogue: the store's list of chapter entries (the
// eight chapters in game order, then the dungeon entry), checked and turned
// into typed entries once, when it is installed at start-up, and the chapter
// list a scan walks for a character.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "shared/value.h"

namespace serindo {

// A catalogue that cannot be installed or cannot serve the requested chapter
// list. The message names the entry (index and name), the boss and the field.
class ChapBossError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The longest text (in characters) a "chapNumber" or "chapAlias" may be.
inline constexpr std::size_t kChapterValueMaxChars = 100;

// One boss of a chapter, as the catalogue lists it.
struct CatalogueBoss {
  // "bossName": a text that can be a document id in the store
  // (base/document_name.h), and no other boss of the catalogue's; the name of
  // its record's document.
  std::string name;
  bool operator==(const CatalogueBoss&) const = default;
};

// One chapter entry. Further fields of the stored entry and its bosses are not
// read and not kept.
struct ChapterEntry {
  // "chapNumber" and "chapAlias": plain values (null, a boolean, a number or a
  // short text without control characters), kind kept, never interpreted.
  Value number;
  std::string name;  // "chapName"
  Value alias;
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

// Checks a catalogue as the store holds it (a list of chapter entries) and
// turns it into typed entries. Refused with ChapBossError: a value that is not
// a list; fewer than two entries (one chapter and the dungeon); an entry that
// is not a mapping; a "chapNumber" or "chapAlias" that is missing, a mapping
// or a list, an unsigned number above 2^63 - 1, or a text of more than
// kChapterValueMaxChars characters or with control characters; a "chapName"
// that is not a text; a click point that is missing, not a mapping, or whose
// "x" or "y" is not a whole number inside its class's window; a "bossList"
// that is missing, not a list, or longer than kTimeZoneCount; a boss that is
// not a mapping or whose "bossName" is not a text that can be a document id
// in the store (not empty, at most 1500 bytes, no "/", not "." or "..", not
// __...__); a "bossName" that another boss of the catalogue has too.
ChapterCatalogue parse_chapter_catalogue(const Value& catalogue);

// The installed catalogue; empty until install_chapter_boss_info.
// Thread rules: installed on the GUI thread while the main window is built,
// before any scan can start; read-only afterwards, so the scan worker reads it
// without a lock. Nothing may install while a scan runs.
extern const ChapterCatalogue& CHAPTER_BOSS_INFO_GEMSTONE;

// Checks the stored catalogue (parse_chapter_catalogue) and replaces the
// installed one with it as a whole. Throws ChapBossError when it is refused;
// the installed catalogue then stays as it was.
void install_chapter_boss_info(const Value& catalogue);

// The chapters 0 to max_chap_index of the installed catalogue followed by its
// last entry (the dungeon), all copies. The dungeon copy's click points are
// those of entry max_chap_index + 1, where the dungeon's name stands on the
// timetable for that character. Throws ChapBossError when max_chap_index is
// negative or entry max_chap_index + 1 does not exist.
std::vector<ChapterEntry> get_chap_boss_info_by_charac_max_chap(int max_chap_index);

// The same on a given catalogue.
std::vector<ChapterEntry> get_chap_boss_info_by_charac_max_chap(int max_chap_index, const ChapterCatalogue& catalogue);

}  // namespace serindo
