#include "recognition/botam_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/const_key.h"

namespace serindo {
namespace {

std::vector<std::string> keys_of(const Value& v) {
  std::vector<std::string> k;
  for (auto it = v.begin(); it != v.end(); ++it) k.push_back(it.key());
  return k;
}

const std::vector<std::string> kCountingKeys = {"fmDateTime", "fmDateTimeTo", "errorMargin", "bossName",
                                                "chapNumber", "chapName",     "chapAlias"};

LocalDateTime scan_time() { return *make_local_datetime(2024, 5, 1, 13, 5, 9, 600000); }

TEST(CountingDownRecord, SevenFieldsInOrderChapterValuesKeepTheirKind) {
  const auto r =
      make_counting_down_botam_from_text("1시간20분", scan_time(), "티르", Value(3), Value("바나헤임"), Value(2.0));
  ASSERT_TRUE(r);
  EXPECT_EQ(keys_of(*r), kCountingKeys);
  // dump() shows kinds: 3 stays an integer, 2.0 stays a double.
  EXPECT_EQ(r->dump(),
            R"({"fmDateTime":"2024-05-01 14:25:09","fmDateTimeTo":"2024-05-01 14:26:09","errorMargin":"minute",)"
            R"("bossName":"티르","chapNumber":3,"chapName":"바나헤임","chapAlias":2.0})");
  EXPECT_FALSE(r->contains(kBOSS_BLESSED));
}

TEST(CountingDownRecord, EmptyTextHasANullMarginAndTheScanTimeTwice) {
  const auto r = make_counting_down_botam_from_text("", scan_time(), "보스", Value("7"), Value("던전"), Value(nullptr));
  ASSERT_TRUE(r);
  EXPECT_EQ(keys_of(*r), kCountingKeys);
  EXPECT_TRUE(r->at(kERROR_MARGIN).is_null());
  EXPECT_EQ(r->at(kFM_DATETIME), "2024-05-01 13:05:09");
  EXPECT_EQ(r->at(kFM_DATETIME_TO), "2024-05-01 13:05:09");
  EXPECT_EQ(r->at(kCHAP_NO), "7");
  EXPECT_TRUE(r->at(kCHAP_ALIAS).is_null());
}

TEST(CountingDownRecord, NestedChapterValuesAreCopiedWhole) {
  const Value alias = Value::parse(R"({"ko":"바나","n":[1,2.5]})");
  const Value r = make_counting_down_botam({"a", "b"}, "day", "보스", Value(1u), Value("c"), alias);
  EXPECT_EQ(r.at(kCHAP_ALIAS), alias);
  EXPECT_TRUE(r.at(kCHAP_NO).is_number_unsigned());
}

TEST(CountingDownRecord, UnreadableTextsGiveNoRecord) {
  for (const char* text : {"출현중", "1시간남음", "1O분", "99999999999999999999분", "3000000일"})
    EXPECT_FALSE(make_counting_down_botam_from_text(text, scan_time(), "보스", Value(1), Value("c"), Value(1))) << text;
}

TEST(AppearingNowRecord, EightFieldsBlessedLast) {
  for (bool blessed : {true, false}) {
    const Value r = make_appearing_now_botam(scan_time(), "오딘", Value(8), Value("니다벨리르"), Value(8.5), blessed);
    std::vector<std::string> want = kCountingKeys;
    want.push_back("blessed");
    EXPECT_EQ(keys_of(r), want);
    EXPECT_EQ(r.at(kFM_DATETIME), "2024-05-01 13:05:09");
    EXPECT_EQ(r.at(kFM_DATETIME_TO), "2024-05-01 13:05:09");
    EXPECT_EQ(r.at(kERROR_MARGIN), "second");
    EXPECT_EQ(r.at(kBOSS_NAME), "오딘");
    EXPECT_TRUE(r.at(kCHAP_NO).is_number_integer());
    EXPECT_TRUE(r.at(kCHAP_ALIAS).is_number_float());
    EXPECT_EQ(r.at(kBOSS_BLESSED), blessed);
  }
}

TEST(AppearingNowRecord, UnwritableScanTimeIsAnError) {
  const LocalDateTime far{kMaxBotamDateTime + std::chrono::hours{1}};
  EXPECT_THROW(make_appearing_now_botam(far, "오딘", Value(1), Value("c"), Value(1), false), std::out_of_range);
}

}  // namespace
}  // namespace serindo
