#pragma once

// The writes of one scan's boss-time batch: per record, in list order, an
// update of "OdinGuild2/<guild id>/BossTime/<bossName>" (store/paths.h) whose update mask
// names every field of the record, so the store merges the record into the
// stored document (fields the record lacks keep their values). This is the one
// place where a boss-time record becomes the store's fields.

#include <string>
#include <utility>
#include <vector>

#include "base/server_id.h"
#include "recognition/botam.h"

// clang-format off
#include "store/hide_win32_macros.h"
#include "google/firestore/v1/write.pb.h"
#include "store/restore_win32_macros.h"
// clang-format on

namespace serindo::store {

// A document's fields in the order they are written (and named in the mask).
using StoreFields = std::vector<std::pair<std::string, google::firestore::v1::Value>>;

// An update of the document `document_name` (a full resource name) with
// `fields`, whose mask names each of them in their order. Throws StoreError,
// naming `where`, for a field name the store cannot take.
google::firestore::v1::Write merge_write(const std::string& document_name, StoreFields fields,
                                         const std::string& where);

// The document fields of a record, in the record's order: fmDateTime,
// fmDateTimeTo, errorMargin (null when absent), bossName, chapNumber,
// chapName, chapAlias, and blessed when the record carries it. chapNumber and
// chapAlias are written with the kind they had in the catalogue. Throws
// StoreError, naming `where`, for a chapter value the store cannot hold.
StoreFields boss_time_fields(const BotamRecord& record, const std::string& where);

// documents_root: "projects/<p>/databases/(default)/documents". Checks
// everything before anything is sent: every "bossName" must be a valid
// document id, every value one the store can hold. Throws StoreError naming
// what was wrong (and the boss).
std::vector<google::firestore::v1::Write> build_boss_time_writes(const std::string& documents_root,
                                                                 const DiscordServerId& server,
                                                                 const std::vector<BotamRecord>& records);

}  // namespace serindo::store
