#pragma once

// The catalogue check: the list of chapter entries as the store holds it in
// "chapBossList" of "OdinData/OdinChapterBoss", checked and turned into the
// typed entries a scan walks (recognition/chap_boss.h).

#include <cstddef>

#include "recognition/chap_boss.h"
#include "shared/value.h"

namespace serindo::store {

// The longest text (in characters) a "chapNumber" or "chapAlias" may be.
inline constexpr std::size_t kChapterValueMaxChars = 100;

// Refused with ChapBossError: a value that is not a list; fewer than two
// entries (one chapter and the dungeon); an entry that is not a mapping; a
// "chapNumber" or "chapAlias" that is missing, a mapping or a list the store
// cannot hold (a list directly inside a list), an unsigned number above
// 2^63 - 1, or a text of more than
// kChapterValueMaxChars characters or with control characters; a "chapName"
// that is not a text or holds a control character (base/text.h: C0, DEL,
// C1, U+2028, U+2029 and the bidirectional formatting characters); a click point that is missing, not a mapping, or
// whose "x" or "y" is not a whole number inside its class's window; a "bossList" that is missing, not a list, or longer
// than kTimeZoneCount; a boss that is not a mapping or whose "bossName" cannot be a document id in the store
// (base/document_name.h: not empty, at most 1500 bytes, no "/", not "." or
// "..", not __...__) or holds a control character, as "chapName"; a "bossName" that another boss of the catalogue has
// too (every chapter may be scanned together, and a name is its record's document). "chapNumber" and "chapAlias" are
// otherwise kept as they are.
ChapterCatalogue parse_chapter_catalogue(const Value& catalogue);

}  // namespace serindo::store
