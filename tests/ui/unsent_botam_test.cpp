// Which records stay kept for sending again, as deliveries end in any order.

#include "ui/unsent_botam.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace serindo {
namespace {

std::vector<BotamRecord> scan_of(const std::string& boss) {
  return {{"2030-01-01 10:00:00", "2030-01-01 10:01:00", "minute", boss, KeptValue("9"), "던전", KeptValue("\"c8\""),
           std::nullopt}};
}

const UnsentBotam::Clock::time_point kScan{std::chrono::seconds(1893456000)};

std::string kept_boss(UnsentBotam& unsent) {
  auto again = unsent.sending_again();
  if (!again) return "";
  unsent.not_delivered(again->ticket, {}, false);  // put back as it was
  return again->records.at(0).boss_name;
}

TEST(UnsentBotam, OnlyTheNewestScansRecordsTheStoreCouldNotTakeAreKept) {
  UnsentBotam unsent;
  // Refused for what it holds: sending it again would be refused the same way.
  unsent.not_delivered(unsent.sending_scan(kScan), scan_of("가름"), /*worth_resending=*/false);
  EXPECT_FALSE(unsent.has_records());

  // The store could not take it: kept.
  unsent.not_delivered(unsent.sending_scan(kScan), scan_of("가름"), true);
  EXPECT_EQ(kept_boss(unsent), "가름");

  // A newer scan goes out: the older records are given up at once, and an
  // outcome of an older delivery arriving late changes nothing.
  const auto old = unsent.sending_scan(kScan);
  const auto newer = unsent.sending_scan(kScan);
  EXPECT_FALSE(unsent.has_records());
  unsent.not_delivered(old, scan_of("브로크"), true);
  EXPECT_FALSE(unsent.has_records());
  unsent.not_delivered(newer, scan_of("프레이"), true);
  EXPECT_EQ(kept_boss(unsent), "프레이");
  unsent.delivered(old);
  EXPECT_EQ(kept_boss(unsent), "프레이");
}

TEST(UnsentBotam, KeptRecordsCarryTheTimeOfTheirOwnScan) {
  UnsentBotam unsent;
  const auto first_scan = kScan, second_scan = kScan + std::chrono::minutes(3);
  unsent.not_delivered(unsent.sending_scan(first_scan), scan_of("가름"), true);
  auto again = unsent.sending_again();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->scanned_at, first_scan);
  unsent.not_delivered(again->ticket, {}, true);  // failed again: kept, with the same time
  again = unsent.sending_again();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->scanned_at, first_scan);
  unsent.not_delivered(again->ticket, {}, true);

  // A later scan's records replace them, with that scan's time; an outcome of
  // the first scan's delivery arriving late does not bring its time back.
  const auto ticket = unsent.sending_scan(second_scan);
  unsent.not_delivered(ticket, scan_of("브로크"), true);
  again = unsent.sending_again();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->records.at(0).boss_name, "브로크");
  EXPECT_EQ(again->scanned_at, second_scan);
}

TEST(UnsentBotam, KeptRecordsGoOutOnceAtATimeAndStayUntilTheyArrive) {
  UnsentBotam unsent;
  EXPECT_FALSE(unsent.sending_again());
  unsent.not_delivered(unsent.sending_scan(kScan), scan_of("가름"), true);

  auto first = unsent.sending_again();
  ASSERT_TRUE(first);
  EXPECT_TRUE(unsent.resending());
  EXPECT_FALSE(unsent.sending_again()) << "sent twice while on its way";
  // Refused at the resend (a wrong code), whatever the reason: still kept.
  unsent.not_delivered(first->ticket, {}, false);
  EXPECT_FALSE(unsent.resending());
  EXPECT_EQ(unsent.size(), 1u);

  auto second = unsent.sending_again();
  ASSERT_TRUE(second);
  unsent.delivered(second->ticket);
  EXPECT_FALSE(unsent.has_records());
  EXPECT_FALSE(unsent.resending());

  // Kept records when the program ends are counted and given up.
  unsent.not_delivered(unsent.sending_scan(kScan), scan_of("가름"), true);
  EXPECT_EQ(unsent.discard(), 1u);
  EXPECT_FALSE(unsent.has_records());
}

}  // namespace
}  // namespace serindo
