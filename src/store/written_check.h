#pragma once

// Whether the store holds what a batch of writes sets: after a commit whose
// answer was lost, the documents read back tell whether it was applied.
//
// Pure functions; any thread.

#include <map>
#include <string>
#include <vector>

#include "store/firestore_client.h"

// clang-format off
#include "store/hide_win32_macros.h"
#include "google/firestore/v1/write.pb.h"
#include "store/restore_win32_macros.h"
// clang-format on

namespace serindo::store {

// The fields that the update writes set, per document name, as the store
// would hold them after applying the writes in order (a later write's field
// replaces an earlier one's). Writes other than updates set nothing.
using ExpectedFields = std::map<std::string, std::map<std::string, google::firestore::v1::Value>>;
ExpectedFields expected_fields(const std::vector<google::firestore::v1::Write>& writes);

// True when `document` exists and holds every one of `fields` with the same
// kind and value; fields it holds beyond them do not matter.
bool document_holds(const StoredDocument& document, const std::map<std::string, google::firestore::v1::Value>& fields);

// True when every document that the writes update is among `stored` (found
// by name) and holds what the writes set.
bool documents_hold(const std::vector<google::firestore::v1::Write>& writes, const std::vector<StoredDocument>& stored);

}  // namespace serindo::store
