#pragma once

// The writes of one scan's boss-time batch: per record, in list order, an
// update of "OdinGuild2/<server id>/BossTime/<bossName>" whose update mask
// names every top-level field of the record, so the store merges the record
// into the stored document (fields the record lacks keep their values).

#include <string>
#include <vector>

#include "shared/value.h"

// clang-format off
#include "store/hide_win32_macros.h"
#include "google/firestore/v1/write.pb.h"
#include "store/restore_win32_macros.h"
// clang-format on

namespace serindo::store {

// documents_root: "projects/<p>/databases/(default)/documents". Checks
// everything before anything is sent: the server ID must be 17 to 19 digits,
// records a list of mappings, every "bossName" a text that is a valid
// document id, every value one the store can hold. Throws StoreError naming
// what was wrong (and the boss).
std::vector<google::firestore::v1::Write> build_boss_time_writes(const std::string& documents_root,
                                                                 const std::string& server_id_text,
                                                                 const Value& records);

}  // namespace serindo::store
