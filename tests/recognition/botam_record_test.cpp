/*
 * Checks how botam records are built from a scan time, a boss name and a chapter entry. The
 * counting-down maker reads a remaining time from text and gives no record when it cannot, while
 * the appearing-now maker takes no text and throws when the time cannot be written. Both must
 * carry the chapter's number and alias over as the JSON they were kept in.
 */
#include "recognition/botam_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/const_key.h"

namespace serindo {
namespace {

// The trailing 600000 must not show: the expected texts say 13:05:09, cut and not rounded up.
LocalDateTime scan_time() { return *make_local_datetime(2024, 5, 1, 13, 5, 9, 600000); }

KeptValue kept_json(const char* json) { return KeptValue(json); }

// Click points and bosses are fixed filler; the records take only number, name and alias from the
// entry.
ChapterEntry chapter(KeptValue number, std::string name, KeptValue alias) {
  return {std::move(number), std::move(name), std::move(alias), {1, 2}, {3, 4}, {{"티르"}}};
}

TEST(CountingDownRecord, TheWindowTheMarginAndTheChapterValuesWithTheirKind) {
  const auto r = make_counting_down_botam_from_text("1시간20분", scan_time(), "티르",
                                                    chapter(kept_json("3"), "바나헤임", kept_json("2.0")));
  ASSERT_TRUE(r);
  // 13:05:09 plus 1 hour 20 minutes is 14:25:09. The smallest unit in the text is the minute, so
  // the window ends one minute later.
  EXPECT_EQ(*r, (BotamRecord{"2024-05-01 14:25:09", "2024-05-01 14:26:09", "minute", "티르", kept_json("3"), "바나헤임",
                             kept_json("2.0"), std::nullopt}));
  // The chapter values as the catalogue kept them; a counting-down record
  // carries no "blessed".
  EXPECT_EQ(r->chap_number.json(), "3");
  EXPECT_EQ(r->chap_alias.json(), "2.0");
  EXPECT_FALSE(r->blessed.has_value());
}

TEST(CountingDownRecord, EmptyTextHasNoMarginAndTheScanTimeTwice) {
  const auto r =
      make_counting_down_botam_from_text("", scan_time(), "보스", chapter(kept_json("\"7\""), "던전", KeptValue()));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->error_margin.has_value());
  EXPECT_EQ(r->fm_datetime, "2024-05-01 13:05:09");
  EXPECT_EQ(r->fm_datetime_to, "2024-05-01 13:05:09");
  EXPECT_EQ(r->chap_number.json(), "\"7\"");
  EXPECT_EQ(r->chap_alias.json(), "null");
}

TEST(CountingDownRecord, NestedChapterValuesAreCopiedWhole) {
  const KeptValue alias(R"({"ko":"바나","n":[1,2.5]})");
  const auto r = make_counting_down_botam_from_text("2일", scan_time(), "보스", chapter(kept_json("1"), "c", alias));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->chap_alias, alias);
  EXPECT_EQ(r->chap_number.json(), "1");
  EXPECT_EQ(r->error_margin, "day");
}

TEST(CountingDownRecord, UnreadableTextsGiveNoRecord) {
  // A word without a time, trailing text, a letter O in place of a zero, a number too large for an
  // integer, and a count of days some 8200 years ahead.
  for (const char* text : {"출현중", "1시간남음", "1O분", "99999999999999999999분", "3000000일"})
    EXPECT_FALSE(
        make_counting_down_botam_from_text(text, scan_time(), "보스", chapter(kept_json("1"), "c", kept_json("1"))))
        << text;
}

TEST(AppearingNowRecord, TheScanTimeTwiceASecondMarginAndTheBlessedResult) {
  for (bool blessed : {true, false}) {
    const BotamRecord r =
        make_appearing_now_botam(scan_time(), "오딘", chapter(kept_json("8"), "니다벨리르", kept_json("8.5")), blessed);
    EXPECT_EQ(r, (BotamRecord{"2024-05-01 13:05:09", "2024-05-01 13:05:09", "second", "오딘", kept_json("8"),
                              "니다벨리르", kept_json("8.5"), blessed}));
  }
}

TEST(AppearingNowRecord, UnwritableScanTimeIsAnError) {
  // One hour past the latest time a record can hold.
  const LocalDateTime far{kMaxBotamDateTime + std::chrono::hours{1}};
  EXPECT_THROW(make_appearing_now_botam(far, "오딘", chapter(kept_json("1"), "c", kept_json("1")), false),
               std::out_of_range);
}

}  // namespace
}  // namespace serindo
