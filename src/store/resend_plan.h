#pragma once

// Which kept records a resend writes. A kept record is a reading from the
// time of its scan; another member may have written a newer reading of the
// same boss since, and the kept one must not replace it. So the boss
// documents are read first, and a record is written only where its document
// has not changed since the scan (or does not exist): each such write carries
// the precondition that the document is still as read (the same update time,
// or still missing), so one changed between the read and the commit fails the
// whole commit instead of being overwritten. A document changed since the
// scan that already holds exactly what the record says (our own earlier
// delivery, whose answer was lost) counts as written.
//
// Pure functions; any thread.

#include <chrono>
#include <string>
#include <vector>

#include "store/answers.h"
#include "store/firestore_client.h"

// clang-format off
#include "store/hide_win32_macros.h"
#include "google/firestore/v1/write.pb.h"
#include "store/restore_win32_macros.h"
// clang-format on

namespace serindo::store {

struct ResendPlan {
  std::vector<google::firestore::v1::Write> writes;  // to commit, in the records' order, with preconditions
  ResendOutcome outcome;
  std::vector<std::string> left;  // the names of the documents left for newer readings, in order, once each
};

// writes: the merge writes of the records (build_boss_time_writes), one per
// record; stored: each write's document as read now, in the same order.
ResendPlan plan_resend(const std::vector<google::firestore::v1::Write>& writes,
                       const std::vector<StoredDocument>& stored, std::chrono::system_clock::time_point scanned_at);

// True when the stored update time is after `at`.
bool changed_after(const google::protobuf::Timestamp& update_time, std::chrono::system_clock::time_point at);

}  // namespace serindo::store
