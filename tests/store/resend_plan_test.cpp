// Which kept records a resend writes, and what a read-back takes as written:
// decided from the documents as read, without a store.

#include "store/resend_plan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "store/boss_time_batch.h"
#include "store/written_check.h"

namespace serindo::store {
namespace {

namespace v1 = google::firestore::v1;
using std::chrono::system_clock;

const std::string kPlanRoot = "projects/p/databases/(default)/documents";

BotamRecord reading(const std::string& boss, const std::string& from = "2024-05-01 14:25:09") {
  return {from, "2024-05-01 14:26:09", "minute", boss, KeptValue("3"), "요툰하임", KeptValue("\"요툰\""), std::nullopt};
}

std::vector<v1::Write> writes_of(const std::vector<BotamRecord>& records) {
  return build_boss_time_writes(kPlanRoot, DiscordServerId::from_text("123456789012345678").value(), records);
}

google::protobuf::Timestamp stamp(std::int64_t seconds, std::int32_t nanos = 0) {
  google::protobuf::Timestamp t;
  t.set_seconds(seconds);
  t.set_nanos(nanos);
  return t;
}

const system_clock::time_point kScan =
    system_clock::time_point(std::chrono::seconds(1714540000)) + std::chrono::microseconds(250000);

// A stored document of `write`'s name: missing, or with the fields that
// `stored_record` would write and the update time given.
StoredDocument stored(const v1::Write& write, std::optional<BotamRecord> stored_record,
                      google::protobuf::Timestamp updated = stamp(1714539000)) {
  StoredDocument doc;
  doc.document.set_name(write.update().name());
  if (!stored_record) return doc;
  doc.exists = true;
  for (auto& [name, value] : boss_time_fields(*stored_record, "test")) (*doc.document.mutable_fields())[name] = value;
  (*doc.document.mutable_fields())["notified"].set_boolean_value(true);  // the bot's own field
  *doc.document.mutable_update_time() = updated;
  return doc;
}

TEST(ResendPlan, ChangedAfterComparesToTheNanosecond) {
  const struct {
    google::protobuf::Timestamp updated;
    bool after;
  } cases[] = {
      {stamp(1714540000, 250000000), false},  // the scan's own instant
      {stamp(1714540000, 250000001), true},  {stamp(1714540000, 249999999), false},
      {stamp(1714540001, 0), true},          {stamp(1714539999, 999999999), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(changed_after(c.updated, kScan), c.after) << c.updated.seconds() << "." << c.updated.nanos();
  // Before 1970 the seconds are floored, so the nanoseconds stay positive.
  const auto early = system_clock::time_point(std::chrono::milliseconds(-1500));
  EXPECT_FALSE(changed_after(stamp(-2, 500000000), early));
  EXPECT_TRUE(changed_after(stamp(-2, 500000001), early));
}

TEST(ResendPlan, OnlyDocumentsUnchangedSinceTheScanAreWrittenEachRequiredToBeAsRead) {
  const auto writes = writes_of({reading("가름"), reading("브로크"), reading("프레이"), reading("티르")});
  const auto newer = stamp(1714540100);
  const std::vector<StoredDocument> docs = {
      stored(writes[0], std::nullopt),                                     // never written: created
      stored(writes[1], reading("브로크", "2024-04-30 01:00:00")),         // an older reading: replaced
      stored(writes[2], reading("프레이", "2024-05-01 15:00:00"), newer),  // a newer reading: left
      stored(writes[3], reading("티르"), newer),  // already what we send (our own earlier write): written
  };
  const ResendPlan plan = plan_resend(writes, docs, kScan);
  EXPECT_EQ(plan.outcome, (ResendOutcome{.written = 3, .left_newer = 1}));
  EXPECT_EQ(plan.left, (std::vector<std::string>{writes[2].update().name()}));
  ASSERT_EQ(plan.writes.size(), 2u);
  EXPECT_EQ(plan.writes[0].update().name(), writes[0].update().name());
  EXPECT_TRUE(plan.writes[0].current_document().has_exists());
  EXPECT_FALSE(plan.writes[0].current_document().exists());
  EXPECT_EQ(plan.writes[1].update().name(), writes[1].update().name());
  EXPECT_EQ(plan.writes[1].current_document().update_time().seconds(), 1714539000);
  // Still a merge: the same mask as the first delivery's.
  EXPECT_EQ(plan.writes[1].update_mask().field_paths_size(), writes[1].update_mask().field_paths_size());
}

TEST(ResendPlan, TwoRecordsOfOneBossGoTogetherAndOnlyTheFirstCarriesThePrecondition) {
  // In one commit the first write changes the document, so a second
  // precondition on the same document could never hold.
  const auto writes = writes_of({reading("토르", "2024-05-01 13:00:00"), reading("토르", "2024-05-01 13:30:00")});
  const ResendPlan plan =
      plan_resend(writes, {stored(writes[0], reading("토르", "x")), stored(writes[1], reading("토르", "x"))}, kScan);
  ASSERT_EQ(plan.writes.size(), 2u);
  EXPECT_TRUE(plan.writes[0].has_current_document());
  EXPECT_FALSE(plan.writes[1].has_current_document());

  // Changed since the scan: both are left, and the document is named once.
  const auto newer = stamp(1714540100);
  const ResendPlan left = plan_resend(
      writes, {stored(writes[0], reading("토르", "x"), newer), stored(writes[1], reading("토르", "x"), newer)}, kScan);
  EXPECT_EQ(left.outcome, (ResendOutcome{.written = 0, .left_newer = 2}));
  EXPECT_EQ(left.left.size(), 1u);
  // Holding what the two give together (the later one's fields) counts as written.
  const ResendPlan there = plan_resend(writes,
                                       {stored(writes[0], reading("토르", "2024-05-01 13:30:00"), newer),
                                        stored(writes[1], reading("토르", "2024-05-01 13:30:00"), newer)},
                                       kScan);
  EXPECT_EQ(there.outcome, (ResendOutcome{.written = 2, .left_newer = 0}));
  EXPECT_TRUE(there.writes.empty());
}

TEST(WrittenCheck, DocumentsHoldWhatTheWritesSetWithTheSameKinds) {
  const auto writes = writes_of({reading("가름"), reading("브로크")});
  auto holding = [&] { return std::vector{stored(writes[0], reading("가름")), stored(writes[1], reading("브로크"))}; };
  EXPECT_TRUE(documents_hold(writes, holding()));

  auto one_missing = holding();
  one_missing[1] = stored(writes[1], std::nullopt);
  EXPECT_FALSE(documents_hold(writes, one_missing));

  auto other_value = holding();
  (*other_value[0].document.mutable_fields())["fmDateTime"].set_string_value("2024-05-01 14:25:10");
  EXPECT_FALSE(documents_hold(writes, other_value));

  // 3 as a double is not the integer 3 the record wrote.
  auto other_kind = holding();
  (*other_kind[0].document.mutable_fields())["chapNumber"].set_double_value(3);
  EXPECT_FALSE(documents_hold(writes, other_kind));

  auto field_gone = holding();
  field_gone[1].document.mutable_fields()->erase("errorMargin");
  EXPECT_FALSE(documents_hold(writes, field_gone));

  // A document that was not read back at all.
  EXPECT_FALSE(documents_hold(writes, {holding()[0]}));
  EXPECT_TRUE(documents_hold({}, {}));
}

}  // namespace
}  // namespace serindo::store
