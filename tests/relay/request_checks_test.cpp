// What the relay refuses before it does anything: the credentials' form,
// fields it does not know, the images and a delivery's records.

#include "relay/server/request_checks.h"

#include <gtest/gtest.h>

#include "relay/server/relay_messages.h"

namespace serindo::relay {
namespace {

using namespace std::chrono_literals;

// Builds protobuf requests in memory and passes them to the relay's checks, which answer with
// either a checked value or a refusal text, or with an optional problem. The credential, image and
// wall-clock tests run tables of cases around the accepted limits. The record tests share a small
// catalogue, a fixed clock and two valid sample records; each starts from fresh copies and changes
// them, so a refusal can be traced to that change. No server or stored data is involved, and the
// tests can run in any order.
TEST(Credentials, OnlyAServerIdOfDigitsAndASixDigitCode) {
  // Ids of 17 to 19 digits pass, while 16 and 20 are refused. Each refused row spoils one of the
  // two values and leaves the other valid, so the expected message shows which check answered.
  // Spaces are not trimmed, and full-width digits do not count as digits.
  struct Case {
    const char* server_id;
    const char* code;
    const char* refusal;  // nullptr: passes
  } cases[] = {
      {"123456789012345678", "482915", nullptr},
      {"12345678901234567", "000000", nullptr},
      {"1234567890123456789", "999999", nullptr},
      {"1234567890123456", "482915", cMSG_RELAY_BAD_SERVER_ID},
      {"12345678901234567890", "482915", cMSG_RELAY_BAD_SERVER_ID},
      {" 123456789012345678", "482915", cMSG_RELAY_BAD_SERVER_ID},
      {"12345678901234567a", "482915", cMSG_RELAY_BAD_SERVER_ID},
      {"", "482915", cMSG_RELAY_BAD_SERVER_ID},
      {"123456789012345678", "48291", cMSG_RELAY_BAD_APPROVAL_CODE},
      {"123456789012345678", "4829155", cMSG_RELAY_BAD_APPROVAL_CODE},
      {"123456789012345678", "48291a", cMSG_RELAY_BAD_APPROVAL_CODE},
      {"123456789012345678", " 48291", cMSG_RELAY_BAD_APPROVAL_CODE},
      {"123456789012345678", "４８２９１５", cMSG_RELAY_BAD_APPROVAL_CODE},
      {"123456789012345678", "", cMSG_RELAY_BAD_APPROVAL_CODE},
  };
  for (const Case& c : cases) {
    v1::GuildCredentials guild;
    guild.set_server_id(c.server_id);
    guild.set_approval_code(c.code);
    auto result = check_credentials(guild);
    if (c.refusal) {
      ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.server_id << " " << c.code;
      EXPECT_EQ(std::get<std::string>(result), c.refusal);
      // A refusal never quotes the code.
      if (*c.code) {
        // An empty code is left out because searching for an empty string finds it at position 0
        // of any message, which would fail this expectation.
        EXPECT_EQ(std::get<std::string>(result).find(c.code), std::string::npos);
      }
    } else {
      ASSERT_TRUE(std::holds_alternative<DiscordServerId>(result)) << c.server_id;
      // The id comes back unchanged because no passing row starts with a zero; the document id is
      // the number's decimal text, so leading zeros would be dropped.
      EXPECT_EQ(std::get<DiscordServerId>(result).document_id(), c.server_id);
    }
  }
}

TEST(Credentials, ARegistrationQuestionTakesAServerIdAndNoCode) {
  // The code must be truly empty: a single space is refused just like a well-formed code. The id
  // follows the same digit rules as in the check with a code.
  struct Case {
    const char* server_id;
    const char* code;
    const char* refusal;  // nullptr: passes
  } cases[] = {
      {"123456789012345678", "", nullptr},
      {"12345678901234567", "", nullptr},
      {"1234567890123456", "", cMSG_RELAY_BAD_SERVER_ID},
      {"12345678901234567a", "", cMSG_RELAY_BAD_SERVER_ID},
      {"", "", cMSG_RELAY_BAD_SERVER_ID},
      {"123456789012345678", "482915", cMSG_RELAY_CODE_NOT_WANTED},
      {"123456789012345678", " ", cMSG_RELAY_CODE_NOT_WANTED},
  };
  for (const Case& c : cases) {
    v1::GuildCredentials guild;
    guild.set_server_id(c.server_id);
    guild.set_approval_code(c.code);
    auto result = check_registration_question(guild);
    if (c.refusal) {
      ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.server_id << " " << c.code;
      EXPECT_EQ(std::get<std::string>(result), c.refusal);
    } else {
      ASSERT_TRUE(std::holds_alternative<DiscordServerId>(result)) << c.server_id;
      EXPECT_EQ(std::get<DiscordServerId>(result).document_id(), c.server_id);
    }
  }
}

TEST(UnknownFields, AreFoundAtAnyDepth) {
  v1::DeliverRequest request;
  request.mutable_guild()->set_server_id("123456789012345678");
  request.add_records()->set_boss_name("a");
  request.add_records()->set_boss_name("b");
  EXPECT_EQ(unknown_field_path(request), std::nullopt);

  // A field of a newer client, as it arrives on the wire.
  v1::DeliverRequest top = request;
  // Reflection plants a field number the schema does not have, which is how such a field is held
  // after parsing. Each variant below starts from its own copy of the clean request, so there is
  // one unknown field to find.
  top.GetReflection()->MutableUnknownFields(&top)->AddVarint(99, 1);
  EXPECT_EQ(unknown_field_path(top), "<99>");
  v1::DeliverRequest inner = request;
  // Index 1 is the second record, so the search has to go past a clean first one, and the path
  // counts from zero.
  auto* record = inner.mutable_records(1);
  record->GetReflection()->MutableUnknownFields(record)->AddLengthDelimited(12, "x");
  EXPECT_EQ(unknown_field_path(inner), "records[1].<12>");
  v1::DeliverRequest value = request;
  // Asking for the mutable chapter number creates that submessage, so the search has to descend
  // through a record into a nested value.
  auto* number = value.mutable_records(0)->mutable_chap_number();
  number->GetReflection()->MutableUnknownFields(number)->AddFixed32(77, 5);
  EXPECT_EQ(unknown_field_path(value), "records[0].chap_number.<77>");

  // Parsed from bytes the same way.
  std::string bytes = request.SerializeAsString() + std::string("\xf8\x06\x01", 3);  // field 111, varint 1
  // A serialized message is a plain run of fields, so appended bytes parse as one more. The two
  // tag bytes give 0x78 + 6 * 128 = 888, which is 111 * 8 plus wire type 0.
  v1::DeliverRequest parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  EXPECT_EQ(unknown_field_path(parsed), "<111>");
}

TEST(Images, BetweenOneAndSixteenPngsOfBoundedSize) {
  // This image is 12 bytes, well under the limit of 100 passed below; adding 100 more makes 112
  // and trips the size check. An empty image is reported as not being a PNG.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
  struct Case {
    int count;
    std::string image;
    const char* refusal_start;
  } cases[] = {
      {1, png, nullptr},
      {16, png, nullptr},
      {0, png, cMSG_RELAY_NO_IMAGES},
      {17, png, cMSG_RELAY_TOO_MANY_IMAGES},
      {1, png + std::string(100, 'x'), cMSG_RELAY_IMAGE_TOO_LARGE},
      {1, "GIF89a....", cMSG_RELAY_NOT_PNG},
      {1, "", cMSG_RELAY_NOT_PNG},
  };
  for (const Case& c : cases) {
    v1::RecognizeRequest request;
    for (int i = 0; i < c.count; ++i) *request.add_images() = c.image;
    const auto problem = images_problem(request, 100);
    if (!c.refusal_start) {
      EXPECT_EQ(problem, std::nullopt) << c.count;
    } else {
      ASSERT_TRUE(problem) << c.count << " " << c.image.size();
      // rfind with position 0 can match only at the start, so this is a prefix test that lets a
      // message carry details after its fixed part.
      EXPECT_EQ(problem->rfind(c.refusal_start, 0), 0u) << *problem;
    }
  }
}

TEST(WallClock, ReadsOnlyValidTimes) {
  // The epoch itself reads as 0, a valid result, so callers must test the optional and not the
  // number.
  EXPECT_EQ(wall_clock_seconds("1970-01-01 00:00:00"), 0);
  // The text is read with no zone shift: 13:05:09 is 3909 seconds after noon, and 1714564800 +
  // 3909 = 1714568709.
  EXPECT_EQ(wall_clock_seconds("2024-05-01 13:05:09"), 1714568709);
  EXPECT_EQ(wall_clock_seconds("2024-02-29 00:00:00"), 1709164800);
  // The fields must be zero-padded ASCII digits with a space between date and time, and the date
  // must exist: 29 February passes for 2024 but not for 2023.
  for (const char* bad :
       {"2023-02-29 00:00:00", "2024-13-01 00:00:00", "2024-05-01 24:00:00", "2024-05-01 13:60:00",
        "2024-05-01T13:05:09", "2024-5-01 13:05:09", "2024-05-01 13:05:09.5", "", "２０２４-05-01 13:05:09"})
    EXPECT_EQ(wall_clock_seconds(bad), std::nullopt) << bad;
}

// A catalogue of two chapters and the dungeon, with chapter values of several kinds.
ChapterCatalogue catalogue() {
  // Numbers and aliases are kept as JSON text, so "1" and "2.0" stand for an integer and a double,
  // and a record must match in kind as well as in value.
  ChapterCatalogue c(3);
  c[0].number = KeptValue("1");
  c[0].name = "미드가르드";
  c[0].alias = KeptValue("\"mid\"");
  c[0].bosses = {{"티르"}, {"보스A"}};
  c[1].number = KeptValue("2.0");
  c[1].name = "요툰하임";
  c[1].alias = KeptValue("null");
  c[1].bosses = {{"보스B"}};
  c[2].number = KeptValue("9");
  c[2].name = "던전";
  c[2].alias = KeptValue("{\"k\":[1,2]}");
  c[2].bosses = {{"보스D"}};
  return c;
}

// 2024-05-01 12:00:00 UTC.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1714564800));

// The base record for most cases: its two times are 60 seconds apart, exactly the one minute its
// margin names, and blessed is left unset, as a counting-down record requires.
v1::BossTime counting_down() {
  v1::BossTime r;
  r.set_fm_date_time("2024-05-01 14:25:09");
  r.set_fm_date_time_to("2024-05-01 14:26:09");
  r.set_error_margin("minute");
  r.set_boss_name("보스A");
  r.mutable_chap_number()->set_integer_value(1);
  r.set_chap_name("미드가르드");
  r.mutable_chap_alias()->set_string_value("mid");
  return r;
}

// The other valid shape: both times are equal, the margin is a second and blessed is set. The boss
// changes too, because blessed=true is refused for 보스A.
v1::BossTime appearing_now() {
  v1::BossTime r = counting_down();
  r.set_boss_name("티르");
  r.set_fm_date_time_to(r.fm_date_time());
  r.set_error_margin("second");
  r.set_blessed(true);
  return r;
}

// Keeps the order given, so a position in the braces is the index in the result or in a refusal's
// records[i].
std::variant<std::vector<BotamRecord>, std::string> check(std::initializer_list<v1::BossTime> records) {
  google::protobuf::RepeatedPtrField<v1::BossTime> list;
  for (const auto& r : records) *list.Add() = r;
  return check_records(list, catalogue(), kNow);
}

TEST(Records, TheProgramsOwnRecordsPassWithTheCataloguesValues) {
  // The alias is built as a protobuf map holding a list, to match the catalogue's {"k":[1,2]} by
  // structure.
  v1::BossTime dungeon = counting_down();
  dungeon.set_boss_name("보스D");
  dungeon.mutable_chap_number()->set_integer_value(9);
  dungeon.set_chap_name("던전");
  auto* map = dungeon.mutable_chap_alias()->mutable_map_value()->mutable_fields();
  auto* list = (*map)["k"].mutable_array_value();
  list->add_values()->set_integer_value(1);
  list->add_values()->set_integer_value(2);
  // A record without a margin passes when both times are equal, leaving no window to measure
  // against a unit.
  v1::BossTime no_unit = counting_down();
  no_unit.clear_error_margin();
  no_unit.set_fm_date_time_to(no_unit.fm_date_time());
  v1::BossTime double_number = counting_down();
  double_number.set_boss_name("보스B");
  // Must be a double, since the catalogue keeps this number as 2.0.
  double_number.mutable_chap_number()->set_double_value(2.0);
  double_number.set_chap_name("요툰하임");
  double_number.mutable_chap_alias()->set_null_value({});
  v1::BossTime not_blessed = appearing_now();
  not_blessed.set_boss_name("보스A");
  not_blessed.set_blessed(false);

  auto result = check({counting_down(), appearing_now(), dungeon, no_unit, double_number, not_blessed});
  // The streamed text is evaluated only when the assertion fails, so std::get for the string is
  // not reached while the variant holds records, where it would throw.
  ASSERT_TRUE(std::holds_alternative<std::vector<BotamRecord>>(result)) << std::get<std::string>(result);
  const auto& records = std::get<std::vector<BotamRecord>>(result);
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0].chap_number.json(), "1");
  EXPECT_EQ(records[0].error_margin, "minute");
  // Unset and false stay distinct: this record has no blessed value, while the last one carries an
  // explicit false.
  EXPECT_EQ(records[0].blessed, std::nullopt);
  EXPECT_EQ(records[1].blessed, true);
  EXPECT_EQ(records[2].chap_alias.json(), "{\"k\":[1,2]}");
  EXPECT_EQ(records[3].error_margin, std::nullopt);
  EXPECT_EQ(records[4].chap_number.json(), "2.0");
  EXPECT_EQ(records[5].blessed, false);
}

TEST(Records, WhatTheProgramNeverWritesIsRefusedNamingTheRecord) {
  struct Case {
    const char* what;
    std::function<void(v1::BossTime&)> change;
    // Rows that omit this start from the counting-down record.
    bool appearing = false;
  };
  // The far past and far future rows move both times together, so the window stays one minute and
  // only the distance from the fixed clock is wrong: 11 days back, or a year ahead.
  const Case cases[] = {
      {"time format", [](auto& r) { r.set_fm_date_time("2024-05-01 14:25"); }},
      {"to format", [](auto& r) { r.set_fm_date_time_to("tomorrow"); }},
      {"far past",
       [](auto& r) { r.set_fm_date_time("2024-04-20 14:25:09"), r.set_fm_date_time_to("2024-04-20 14:26:09"); }},
      {"far future",
       [](auto& r) { r.set_fm_date_time("2025-05-01 14:25:09"), r.set_fm_date_time_to("2025-05-01 14:26:09"); }},
      {"unknown margin", [](auto& r) { r.set_error_margin("week"); }},
      {"window not one unit", [](auto& r) { r.set_error_margin("hour"); }},
      {"to before from", [](auto& r) { r.set_fm_date_time_to("2024-05-01 14:24:09"); }},
      {"unknown boss", [](auto& r) { r.set_boss_name("없는보스"); }},
      {"boss of another chapter", [](auto& r) { r.set_boss_name("보스B"); }},
      {"chapter name", [](auto& r) { r.set_chap_name("요툰하임"); }},
      {"number's kind", [](auto& r) { r.mutable_chap_number()->set_double_value(1.0); }},
      {"number as text", [](auto& r) { r.mutable_chap_number()->set_string_value("1"); }},
      {"alias", [](auto& r) { r.mutable_chap_alias()->set_string_value("MID"); }},
      {"blessed on counting-down", [](auto& r) { r.set_blessed(false); }},
      {"blessed 보스A", [](auto& r) { r.set_boss_name("보스A"); }, true},
      {"appearing with a margin of minute", [](auto& r) { r.set_error_margin("minute"); }, true},
      {"appearing with two times", [](auto& r) { r.set_fm_date_time_to("2024-05-01 14:25:10"); }, true},
  };
  for (const Case& c : cases) {
    v1::BossTime bad = c.appearing ? appearing_now() : counting_down();
    c.change(bad);
    // A valid record goes first, so the refusal has to point at index 1 and not simply at the
    // start of the list.
    auto result = check({counting_down(), bad});
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.what;
    EXPECT_EQ(std::get<std::string>(result).rfind(std::string(cMSG_RELAY_BAD_RECORD) + "records[1]: ", 0), 0u)
        << c.what << ": " << std::get<std::string>(result);
  }
}

TEST(Records, TooManyAreRefusedAndNoneIsFine) {
  google::protobuf::RepeatedPtrField<v1::BossTime> list;
  EXPECT_TRUE(std::holds_alternative<std::vector<BotamRecord>>(check_records(list, catalogue(), kNow)));
  // The <= adds one record more than the limit. They are identical valid copies, so the count is
  // what gets refused.
  for (int i = 0; i <= kMaxRecordsPerDelivery; ++i) *list.Add() = counting_down();
  auto result = check_records(list, catalogue(), kNow);
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  EXPECT_EQ(std::get<std::string>(result), cMSG_RELAY_TOO_MANY_RECORDS);
}

}  // namespace
}  // namespace serindo::relay
