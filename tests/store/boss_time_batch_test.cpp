// The writes of a boss-time batch: names, order and update masks.

#include "store/boss_time_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/firestore_client.h"

namespace serindo::store {
namespace {

const std::string kRoot = "projects/p/databases/(default)/documents";
constexpr const char* kGuild = "123456789012345678";

std::vector<std::string> mask_of(const google::firestore::v1::Write& w) {
  return {w.update_mask().field_paths().begin(), w.update_mask().field_paths().end()};
}

TEST(BossTimeBatch, OneMergingUpdatePerRecordInListOrder) {
  const Value records = Value::parse(R"([
    {"fmDateTime": "2024-05-01 13:05:09", "fmDateTimeTo": "2024-05-01 13:05:09", "errorMargin": "second",
     "bossName": "오딘", "chapNumber": 3, "chapName": "요툰하임", "chapAlias": "요툰", "blessed": true},
    {"fmDateTime": "2024-05-01 14:25:09", "fmDateTimeTo": "2024-05-01 14:26:09", "errorMargin": null,
     "bossName": "오딘", "chapNumber": 3, "chapName": "요툰하임", "chapAlias": "요툰", "note v2": 1}
  ])");
  auto writes = build_boss_time_writes(kRoot, kGuild, records);
  ASSERT_EQ(writes.size(), 2u);
  for (const auto& w : writes) {
    EXPECT_EQ(w.update().name(), kRoot + "/OdinGuild2/123456789012345678/BossTime/오딘");
    EXPECT_FALSE(w.has_current_document());  // created when missing
  }
  EXPECT_EQ(mask_of(writes[0]), (std::vector<std::string>{"fmDateTime", "fmDateTimeTo", "errorMargin", "bossName",
                                                          "chapNumber", "chapName", "chapAlias", "blessed"}));
  EXPECT_EQ(mask_of(writes[1]), (std::vector<std::string>{"fmDateTime", "fmDateTimeTo", "errorMargin", "bossName",
                                                          "chapNumber", "chapName", "chapAlias", "`note v2`"}));
  EXPECT_EQ(writes[0].update().fields().at("blessed").boolean_value(), true);
  EXPECT_EQ(writes[1].update().fields().at("fmDateTime").string_value(), "2024-05-01 14:25:09");
  EXPECT_TRUE(writes[1].update().fields().at("errorMargin").has_null_value());
  EXPECT_EQ(writes[1].update().fields().size(), 8);
}

TEST(BossTimeBatch, AnEmptyListIsAnEmptyBatch) {
  EXPECT_TRUE(build_boss_time_writes(kRoot, kGuild, Value::array()).empty());
}

TEST(BossTimeBatch, RefusesWholeBatchesThatWouldWriteElsewhereOrBadly) {
  const Value good = Value::parse(R"({"bossName": "바이킹", "chapNumber": 1})");
  struct Case {
    std::string server_id;
    Value records;
    std::string message_part;
  };
  auto with_name = [&](Value name) {
    Value r = good;
    r["bossName"] = std::move(name);
    return Value::array({good, r});
  };
  const Case cases[] = {
      {"12345678901234567", Value::array({good}), ""},  // 17 digits: fine
      {"1234567890123456", Value::array({good}), "invalid Discord server ID \"1234567890123456\""},
      {"1234567890123456789/x", Value::array({good}), "invalid Discord server ID"},
      {" 123456789012345678", Value::array({good}), "invalid Discord server ID"},
      {kGuild, Value::object(), "must be a list"},
      {kGuild, Value::array({"x"}), "records[0]: a boss-time record must be a mapping"},
      {kGuild, Value::array({good, Value::object({{"chapNumber", 1}})}), "records[1]: \"bossName\" is missing"},
      {kGuild, with_name(7), "records[1]: \"bossName\" is missing or not a text"},
      {kGuild, with_name("a/b"), "invalid bossName \"a/b\": it contains \"/\""},
      {kGuild, with_name(".."), "invalid bossName \"..\""},
      {kGuild, with_name("__x__"), "invalid bossName \"__x__\": names of the form __...__ are reserved"},
      {kGuild, with_name(""), "invalid bossName \"\": it is empty"},
      {kGuild, with_name("line\nbreak/"), "invalid bossName \"line\\nbreak/\""},
      {kGuild, Value::array({Value::parse(R"({"bossName": "x", "n": 18446744073709551615})")}),
       "bossName \"x\", field \"n\": integer 18446744073709551615 is beyond"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server_id + " " + c.records.dump());
    if (c.message_part.empty()) {
      EXPECT_NO_THROW(build_boss_time_writes(kRoot, c.server_id, c.records));
      continue;
    }
    try {
      build_boss_time_writes(kRoot, c.server_id, c.records);
      ADD_FAILURE() << "accepted";
    } catch (const StoreError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace serindo::store
