// The writes of a boss-time batch: names, order, update masks and the kinds of
// the record's fields.

#include "store/boss_time_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/value.h"
#include "store/firestore_client.h"
#include "store/value_codec.h"

namespace serindo::store {
namespace {

// Document names in a write are absolute, so the expected names below start with this root.
const std::string kRoot = "projects/p/databases/(default)/documents";
constexpr const char* kGuild = "123456789012345678";

// Passes the value on as JSON text, which preserves its kind: 3 is dumped as "3" and 2.0 as "2.0".
KeptValue kept(const Value& v) { return KeptValue(v.dump()); }

DiscordServerId guild(const std::string& text) { return DiscordServerId::from_text(text).value(); }

// Copies the paths in their order, so comparing the result also checks the order of the fields.
std::vector<std::string> mask_of(const google::firestore::v1::Write& w) {
  return {w.update_mask().field_paths().begin(), w.update_mask().field_paths().end()};
}

// A record with an error margin and no blessed value. Tests change single fields of it, so what
// they expect comes from that change.
BotamRecord record(const std::string& boss) {
  return {"2024-05-01 14:25:09", "2024-05-01 14:26:09", "minute", boss, kept(3), "요툰하임",
          kept("요툰"),          std::nullopt};
}

const std::vector<std::string> kCountingFields = {"fmDateTime", "fmDateTimeTo", "errorMargin", "bossName",
                                                  "chapNumber", "chapName",     "chapAlias"};

// Both records name the same boss and still give two writes, in list order. They differ in their
// optional fields: the first has blessed set, the second has neither blessed nor an error margin.
TEST(BossTimeBatch, OneMergingUpdatePerRecordInListOrder) {
  BotamRecord appearing{
      "2024-05-01 13:05:09", "2024-05-01 13:05:09", "second", "오딘", kept(3), "요툰하임", kept("요툰"), true};
  BotamRecord counting = record("오딘");
  counting.error_margin.reset();
  auto writes = build_boss_time_writes(kRoot, guild(kGuild), {appearing, counting});
  ASSERT_EQ(writes.size(), 2u);
  for (const auto& w : writes) {
    EXPECT_EQ(w.update().name(), kRoot + "/OdinGuild2/123456789012345678/BossTime/오딘");
    EXPECT_FALSE(w.has_current_document());  // created when missing
  }
  std::vector<std::string> with_blessed = kCountingFields;
  with_blessed.push_back("blessed");
  EXPECT_EQ(mask_of(writes[0]), with_blessed);
  EXPECT_EQ(mask_of(writes[1]), kCountingFields);  // no "blessed": the stored one stays
  EXPECT_EQ(writes[0].update().fields().at("blessed").boolean_value(), true);
  EXPECT_EQ(writes[1].update().fields().at("fmDateTime").string_value(), "2024-05-01 14:25:09");
  // The two optional fields behave differently when unset. The error margin is written as null and
  // named in the mask, which overwrites a stored one, while blessed is left out of both the fields
  // and the mask.
  EXPECT_TRUE(writes[1].update().fields().at("errorMargin").has_null_value());
  EXPECT_EQ(writes[1].update().fields().size(), 7);
}

// Chapter values may be a number, a string or a nested object, and each must reach the store as
// the matching Firestore type. The same record is built twice with different kinds in the same
// fields.
TEST(BossTimeBatch, ChapterValuesKeepTheirKind) {
  BotamRecord r = record("티르");
  r.chap_number = kept(3);
  r.chap_alias = kept(2.0);  // a whole double stays a double
  auto fields = build_boss_time_writes(kRoot, guild(kGuild), {r})[0].update().fields();
  EXPECT_EQ(fields.at("chapNumber").integer_value(), 3);
  EXPECT_TRUE(fields.at("chapAlias").has_double_value());
  EXPECT_EQ(fields.at("chapAlias").double_value(), 2.0);
  EXPECT_EQ(fields.at("chapName").string_value(), "요툰하임");

  r.chap_number = kept("D");
  r.chap_alias = kept(Value::parse(R"({"ko":"바나","n":[1,2.5]})"));  // nested values copied whole
  fields = build_boss_time_writes(kRoot, guild(kGuild), {r})[0].update().fields();
  EXPECT_EQ(fields.at("chapNumber").string_value(), "D");
  const auto& alias = fields.at("chapAlias").map_value().fields();
  EXPECT_EQ(alias.at("ko").string_value(), "바나");
  EXPECT_EQ(alias.at("n").array_value().values(1).double_value(), 2.5);
}

// A field path with a space needs backquotes in an update mask. An empty name and one with the
// byte 0xFF, which cannot occur in UTF-8, are refused with a StoreError.
TEST(BossTimeBatch, FieldNamesThatAreNoIdentifiersAreQuotedInTheMask) {
  StoreFields fields = boss_time_fields(record("오딘"), "here");
  google::firestore::v1::Value one;
  one.set_integer_value(1);
  fields.emplace_back("note v2", one);
  // The extra field was appended last, so its path is the last one in the mask.
  EXPECT_EQ(mask_of(merge_write(kRoot + "/x/y", fields, "here")).back(), "`note v2`");
  EXPECT_THROW(merge_write(kRoot + "/x/y", {{"", one}}, "here"), StoreError);
  EXPECT_THROW(merge_write(kRoot + "/x/y", {{"\xff", one}}, "here"), StoreError);
}

TEST(BossTimeBatch, TheGuildIsNamedByItsNumber) {
  // A typed ID with a leading zero is the guild of its number, as the guild
  // check reads it.
  const auto writes = build_boss_time_writes(kRoot, guild("012345678901234567"), {record("오딘")});
  // The 18 typed characters end up as a 17-digit document name, because the leading zero is
  // dropped.
  EXPECT_EQ(writes[0].update().name(), kRoot + "/OdinGuild2/12345678901234567/BossTime/오딘");
}

TEST(BossTimeBatch, AnEmptyListIsAnEmptyBatch) {
  EXPECT_TRUE(build_boss_time_writes(kRoot, guild(kGuild), {}).empty());
}

// An empty message_part marks a row that must be accepted. In the others the text is searched for
// inside the error, so it may be just a part of the message.
TEST(BossTimeBatch, RefusesWholeBatchesThatWouldWriteElsewhereOrBadly) {
  const BotamRecord good = record("바이킹");
  struct Case {
    std::string server_id;
    std::vector<BotamRecord> records;
    std::string message_part;
  };
  // Puts the bad record behind a good one, so the refusal has to cover a batch whose first record
  // is fine.
  auto with_name = [&](std::string name) {
    BotamRecord r = good;
    r.boss_name = std::move(name);
    return std::vector<BotamRecord>{good, r};
  };
  // The value 18446744073709551615 used with this is 2^64 - 1. Firestore integers are signed
  // 64-bit and end at 9223372036854775807, so it cannot be stored as one.
  auto with_alias = [&](Value alias) {
    BotamRecord r = good;
    r.boss_name = "x";
    r.chap_alias = kept(alias);
    return std::vector<BotamRecord>{r};
  };
  const Case cases[] = {
      {"12345678901234567", {good}, ""},  // 17 digits: fine
      {kGuild, with_name("a/b"), "invalid bossName \"a/b\": it contains \"/\""},
      {kGuild, with_name(".."), "invalid bossName \"..\""},
      {kGuild, with_name("__x__"), "invalid bossName \"__x__\": names of the form __...__ are reserved"},
      {kGuild, with_name(""), "invalid bossName \"\": it is empty"},
      {kGuild, with_name("line\nbreak/"), "invalid bossName \"line\\nbreak/\""},
      {kGuild, with_alias(Value(18446744073709551615ULL)),
       "bossName \"x\", field \"chapAlias\": integer 18446744073709551615 is beyond"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server_id + " " + c.message_part);
    if (c.message_part.empty()) {
      EXPECT_NO_THROW(build_boss_time_writes(kRoot, guild(c.server_id), c.records));
      continue;
    }
    try {
      build_boss_time_writes(kRoot, guild(c.server_id), c.records);
      // Reached when nothing was thrown. An exception of another type is not caught below and
      // fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const StoreError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace serindo::store
