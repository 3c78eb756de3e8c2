#pragma once

// The catalogue check: the list of chapter entries as the store holds it in
// "chapBossList" of "OdinData/OdinChapterBoss", checked and turned into the
// typed entries a scan walks (recognition/chap_boss.h).

#include "recognition/chap_boss.h"
#include "shared/value.h"

namespace serindo::store {

// Refused with ChapBossError: a value that is not a list; fewer than two
// entries (one chapter and the dungeon); an entry that is not a mapping; a
// "chapNumber" or "chapAlias" that is missing or that the store could not
// write (a text or key that is not UTF-8, an unsigned number above 2^63 - 1,
// a list directly inside a list); a "chapName"
// that is not a text; a click point that is missing, not a mapping, or whose
// "x" or "y" is not a whole number inside its class's window; a "bossList"
// that is missing, not a list, or longer than kTimeZoneCount; a boss that is
// not a mapping or whose "bossName" cannot be a document id in the store
// (base/document_name.h: not empty, at most 1500 bytes, no "/", not "." or
// "..", not __...__); a "bossName" that another boss of the catalogue has too
// (every chapter may be scanned together, and a name is its record's
// document). "chapNumber" and "chapAlias" are otherwise kept as they are.
ChapterCatalogue parse_chapter_catalogue(const Value& catalogue);

}  // namespace serindo::store
