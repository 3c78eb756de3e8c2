/*
 * Sorts kept records into writes to commit and documents to leave alone, without contacting the
 * store itself. plan_resend pairs each write with its document as read, asks changed_after whether
 * that document moved on after the scan, and then either skips the write or copies it with a
 * precondition. The caller commits the plan and, after a conflict, plans again from fresh reads.
 */
#include "store/resend_plan.h"

#include <set>
#include <stdexcept>
#include <utility>

#include "store/written_check.h"

namespace serindo::store {
namespace v1 = google::firestore::v1;

bool changed_after(const google::protobuf::Timestamp& update_time, std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(at.time_since_epoch());
  auto seconds = duration_cast<std::chrono::seconds>(since_epoch);
  // duration_cast truncates toward zero: -0.5 s gives 0, which this turns into -1 with nanos
  // 500000000, the non-negative nanos a Timestamp carries.
  if (seconds > since_epoch) seconds -= std::chrono::seconds(1);  // floor, for times before 1970
  const auto nanos = (since_epoch - seconds).count();
  if (update_time.seconds() != seconds.count()) return update_time.seconds() > seconds.count();
  return update_time.nanos() > nanos;
}

ResendPlan plan_resend(const std::vector<v1::Write>& writes, const std::vector<StoredDocument>& stored,
                       std::chrono::system_clock::time_point scanned_at) {
  if (writes.size() != stored.size()) throw std::logic_error("plan_resend: one stored document per write");
  const ExpectedFields expected = expected_fields(writes);
  ResendPlan plan;
  std::set<std::string> preconditioned;
  std::set<std::string> left;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const std::string& name = writes[i].update().name();
    const StoredDocument& document = stored[i];
    if (document.exists && changed_after(document.document.update_time(), scanned_at)) {
      if (document_holds(document, expected.at(name))) {
        ++plan.outcome.written;  // already what we would write
      } else {
        ++plan.outcome.left_newer;
        // Counted per record but named once: two records of one boss give left_newer 2 and one
        // entry in left.
        if (left.insert(name).second) plan.left.push_back(name);
      }
      continue;
    }
    // A copy, so the caller's writes stay free of preconditions and can be planned again.
    v1::Write write = writes[i];
    // The first write of a document carries the precondition; a later one of
    // the same document follows it within the same atomic commit.
    if (preconditioned.insert(name).second) {
      if (document.exists)
        *write.mutable_current_document()->mutable_update_time() = document.document.update_time();
      else
        write.mutable_current_document()->set_exists(false);
    }
    plan.writes.push_back(std::move(write));
    ++plan.outcome.written;
  }
  return plan;
}

}  // namespace serindo::store
