#pragma once

// The catalogue check: the list of chapter entries as the store holds it in
// "chapBossList" of "OdinData/OdinChapterBoss", checked and turned into the
// typed entries a scan walks (recognition/chap_boss.h).

#include "recognition/chap_boss.h"
#include "shared/value.h"

namespace serindo::store {

// Refused with ChapBossError: a value that is not a list; fewer than two
// entries (one chapter and the dungeon); an entry that is not a mapping; a
// missing "chapNumber" or "chapAlias"; a "chapName" that is not a text; a
// click point that is missing, not a mapping, or whose "x" or "y" is not a
// whole number inside its class's window; a "bossList" that is missing, not a
// list, or longer than kTimeZoneCount; a boss that is not a mapping or whose
// "bossName" is not a non-empty text. "chapNumber" and "chapAlias" are kept as
// they are, of any kind.
ChapterCatalogue parse_chapter_catalogue(const Value& catalogue);

}  // namespace serindo::store
