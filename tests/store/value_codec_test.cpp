// Conversion of record values to the store's typed values and back.

#include "store/value_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "same_kind.h"
#include "store/names.h"

namespace serindo::store {
namespace {

namespace v1 = google::firestore::v1;

using testsupport::same;

// Any refusal in either direction escapes as an exception, so a case the codec rejects fails the
// calling test instead of being compared.
Value round_trip(const Value& in) {
  v1::Value stored;
  to_store_value(in, stored);
  return from_store_value(stored);
}

// The fractional timestamps here have nine digits because reading writes a fraction in that full
// form: a text ending in .5Z would come back as .500000000Z and differ without any loss of value.
TEST(ValueCodec, EveryKindSurvivesTheRoundTripWithItsKind) {
  // The unsigned case holds exactly INT64_MAX, the largest number the store's signed integer can
  // carry. One more is refused, which RefusesWhatTheStoreCannotHoldWithAClearMessage checks.
  const Value cases[] = {
      nullptr,
      true,
      false,
      0,
      -5,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::max(),
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()),
      2.0,
      1.95,
      -0.0,
      "",
      "오딘 (블레스)",
      Value::array(),
      Value::array({1, 2.0, "x", nullptr, Value::object({{"a", 1}})}),
      Value::object(),
      Value::parse(R"({"x": 1, "y": {"width": 2.5, "list": [true]}})"),
      Value::parse(R"({"$timestamp": "2024-05-01T13:05:09Z"})"),
      Value::parse(R"({"$timestamp": "2024-05-01T13:05:09.123456789Z"})"),
      Value::parse(R"({"$timestamp": "0001-01-01T00:00:00Z"})"),
      Value::parse(R"({"$timestamp": "9999-12-31T23:59:59.999999999Z"})"),
      Value::parse(R"({"$bytes": "AAEC/w=="})"),
      Value::parse(R"({"$bytes": ""})"),
      Value::parse(R"({"$reference": "projects/p/databases/(default)/documents/A/b"})"),
      Value::parse(R"({"$geopoint": [37.5, 127.0]})"),
      // A stored mapping whose only key looks like a tag is escaped, not taken for the tag.
      Value::parse(R"({"$map": {"$timestamp": "not a time"}})"),
      Value::parse(R"({"$timestamp": "2024-05-01T13:05:09Z", "other": 1})"),
  };
  for (const auto& v : cases) {
    SCOPED_TRACE(v.dump());
    Value back = round_trip(v);
    // The JSON type's own == takes 2 and 2.0 as equal, so it would let an integer that came back
    // as a double pass. That is why same() is used here.
    EXPECT_TRUE(same(v, back)) << back.dump();
  }
}

TEST(ValueCodec, KindsLandOnTheStoreKinds) {
  struct Case {
    Value in;
    v1::Value::ValueTypeCase kind;
  };
  // Signed and unsigned 2 both become integers, while 2.0 stays a double although its value is
  // whole. The $map case comes out as a plain mapping, its inner $bytes being an ordinary key.
  const Case cases[] = {
      {nullptr, v1::Value::kNullValue},
      {true, v1::Value::kBooleanValue},
      {2, v1::Value::kIntegerValue},
      {2u, v1::Value::kIntegerValue},
      {2.0, v1::Value::kDoubleValue},
      {"2", v1::Value::kStringValue},
      {Value::array({1}), v1::Value::kArrayValue},
      {Value::object({{"a", 1}}), v1::Value::kMapValue},
      {Value::parse(R"({"$timestamp": "2024-05-01T13:05:09.5Z"})"), v1::Value::kTimestampValue},
      {Value::parse(R"({"$bytes": "AA=="})"), v1::Value::kBytesValue},
      {Value::parse(R"({"$reference": "projects/p/databases/(default)/documents/A/b"})"), v1::Value::kReferenceValue},
      {Value::parse(R"({"$geopoint": [1, 2]})"), v1::Value::kGeoPointValue},
      {Value::parse(R"({"$map": {"$bytes": 1}})"), v1::Value::kMapValue},
  };
  // Only the kind is compared, through the case of the protobuf oneof; the contents are covered by
  // the round trip.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.dump());
    v1::Value out;
    to_store_value(c.in, out);
    EXPECT_EQ(out.value_type_case(), c.kind);
  }
  v1::Value ts;
  // One day and one second after the epoch is 86400 + 1 = 86401 seconds, and the half second
  // becomes 500000000 nanoseconds.
  to_store_value(Value::parse(R"({"$timestamp": "1970-01-02T00:00:01.5Z"})"), ts);
  EXPECT_EQ(ts.timestamp_value().seconds(), 86401);
  EXPECT_EQ(ts.timestamp_value().nanos(), 500000000);
  v1::Value before_epoch;
  // Times before the epoch count downwards, so the last second of 1969 is -1.
  to_store_value(Value::parse(R"({"$timestamp": "1969-12-31T23:59:59Z"})"), before_epoch);
  EXPECT_EQ(before_epoch.timestamp_value().seconds(), -1);
}

TEST(ValueCodec, TimestampsFollowTheGregorianCalendarBothWays) {
  struct Case {
    const char* text;
    // Since 0 marks a refusal, the epoch itself cannot be a case in this table.
    std::int64_t seconds;  // 0: refused
  };
  // 2024 divides by 4 and 2000 by 400, so both have a 29 February; 1900 and 2100 divide by 100 but
  // not by 400, so they have none. The others step just outside a range: day 31 of April, year 0,
  // hour 24 and minute 60.
  for (const Case c :
       {Case{"2024-02-29T00:00:00Z", 1709164800}, Case{"2000-02-29T12:00:00Z", 951825600},
        Case{"1900-02-29T00:00:00Z", 0}, Case{"2100-02-29T00:00:00Z", 0}, Case{"2024-04-31T00:00:00Z", 0},
        Case{"0000-12-31T23:59:59Z", 0}, Case{"2024-12-31T24:00:00Z", 0}, Case{"2024-12-31T23:60:00Z", 0}}) {
    SCOPED_TRACE(c.text);
    const Value in = Value::object({{"$timestamp", c.text}});
    v1::Value out;
    if (c.seconds == 0) {
      EXPECT_THROW(to_store_value(in, out), ValueError);
      continue;
    }
    to_store_value(in, out);
    EXPECT_EQ(out.timestamp_value().seconds(), c.seconds);
    // Plain equality is enough, as the value is one string under one key. It also requires that a
    // time in whole seconds is read back without a fraction.
    EXPECT_EQ(from_store_value(out), in);
  }
  // A time the store never sends (beyond year 9999, or a fraction that is no
  // count of nanoseconds) is refused on reading, not written out as a date.
  for (auto [seconds, nanos] : {std::pair<std::int64_t, std::int32_t>{253402300800, 0},
                                {INT64_MAX, 0},
                                {INT64_MIN, 0},
                                {0, -1},
                                {0, 1000000000}}) {
    v1::Value in;
    // 253402300800 is the first second of year 10000. Calling mutable_timestamp_value() selects
    // the timestamp kind even when seconds and nanos are 0, so the refusal comes from the numbers
    // and not from a value without a kind.
    in.mutable_timestamp_value()->set_seconds(seconds);
    in.mutable_timestamp_value()->set_nanos(nanos);
    EXPECT_THROW(from_store_value(in, "since"), ValueError) << seconds << " " << nanos;
  }
}

TEST(ValueCodec, RefusesWhatTheStoreCannotHoldWithAClearMessage) {
  struct Case {
    Value in;
    std::string message_part;
  };
  // Several cases sit right at a limit: INT64_MAX + 1 is the first integer too large, and latitude
  // 91 is one degree past the pole. For base64, "abc" is not a multiple of four characters and
  // "ab=c" has its padding in the middle.
  const Case cases[] = {
      {static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1, "beyond the store's signed 64-bit"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {Value::array({Value::array({1})}), "list cannot stand directly inside a list"},
      {std::string("\xff\xfe"), "not valid UTF-8"},
      {std::string("\xed\xa0\x80"), "not valid UTF-8"},  // a UTF-16 surrogate
      {std::string("\xc0\xaf"), "not valid UTF-8"},      // overlong "/"
      {std::string("abc\xe2\x82"), "not valid UTF-8"},   // cut short
      {Value::object({{std::string("k\xff"), 1}}), "not valid UTF-8"},
      {Value::parse(R"({"$timestamp": "2024-02-30T00:00:00Z"})"), "$timestamp"},
      {Value::parse(R"({"$timestamp": "2023-02-29T00:00:00Z"})"), "$timestamp"},
      {Value::parse(R"({"$timestamp": "2024-05-01T13:05:09+09:00"})"), "$timestamp"},
      {Value::parse(R"({"$timestamp": "2024-05-01T13:05:09.1234567891Z"})"), "$timestamp"},
      {Value::parse(R"({"$timestamp": "2024-05-01 13:05:09"})"), "$timestamp"},
      {Value::parse(R"({"$timestamp": 5})"), "$timestamp"},
      {Value::parse(R"({"$bytes": "abc"})"), "$bytes"},
      {Value::parse(R"({"$bytes": "ab=c"})"), "$bytes"},
      {Value::parse(R"({"$geopoint": [91, 0]})"), "$geopoint"},
      {Value::parse(R"({"$geopoint": "x"})"), "$geopoint"},
      {Value::parse(R"({"$reference": ""})"), "$reference"},
      {Value::parse(R"({"$map": 1})"), "$map"},
  };
  for (const auto& c : cases) {
    // A plain dump() throws on text that is not UTF-8, which some cases hold on purpose. The
    // replace handler keeps the trace from ending the test before the codec is called.
    SCOPED_TRACE(c.in.dump(-1, ' ', false, Value::error_handler_t::replace));
    v1::Value out;
    try {
      to_store_value(c.in, out, "rec.field");
      // This failure is not fatal, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const ValueError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
      // rfind with position 0 matches only at the start: the message has to open with the path
      // given as third argument, so that a reader learns which field was refused.
      EXPECT_EQ(std::string(e.what()).rfind("rec.field", 0), 0u) << e.what();
    }
  }
}

TEST(ValueCodec, ReadMappingsAreOrderedByFieldName) {
  v1::MapValue map;
  // Inserted out of order on purpose. A protobuf map promises no iteration order, so the order
  // seen below has to come from the value that was read.
  for (const char* k : {"zeta", "alpha", "mid"}) (*map.mutable_fields())[k].set_integer_value(1);
  Value fields = from_store_fields(map.fields());
  std::string keys;
  for (auto it = fields.begin(); it != fields.end(); ++it) keys += it.key() + ",";
  EXPECT_EQ(keys, "alpha,mid,zeta,");
}

TEST(ValueCodec, AStoreValueWithoutAKindIsRefused) {
  // A new store value has no member of its oneof set, which is different from holding an explicit
  // null.
  v1::Value empty;
  EXPECT_THROW(from_store_value(empty), ValueError);
}

TEST(ValueCodec, StoreValuesNestedDeeperThanSixtyFourLevelsAreRefused) {
  // A field holding `containers` lists (or mappings) one inside the other,
  // the innermost holding a number; the document's own fields are level 1.
  auto document = [](int containers, bool lists) {
    v1::MapValue doc;
    // The pointer stays on the innermost value: each pass turns that value into a list or mapping
    // and moves to the new element inside it, so the number set after the loop lands at the
    // bottom.
    v1::Value* at = &(*doc.mutable_fields())["x"];
    for (int i = 0; i < containers; ++i)
      at = lists ? at->mutable_array_value()->add_values() : &(*at->mutable_map_value()->mutable_fields())["k"];
    at->set_integer_value(1);
    return doc;
  };
  // The field x is level 1 and each container adds one: 63 containers reach level 64 and are
  // accepted, 64 reach level 65 and are refused. The case of 2000 must end in the same ValueError.
  struct Case {
    int containers;
    bool lists, accepted;
  } cases[] = {{63, true, true}, {63, false, true}, {64, true, false}, {64, false, false}, {2000, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.containers) + (c.lists ? " lists" : " mappings"));
    const v1::MapValue doc = document(c.containers, c.lists);
    if (c.accepted) {
      Value fields = from_store_fields(doc.fields());
      const Value* at = &fields["x"];
      // Goes down by the same steps that built the document, so reaching the number proves that no
      // level was lost.
      for (int i = 0; i < c.containers; ++i) at = c.lists ? &(*at)[0] : &(*at)["k"];
      EXPECT_TRUE(same(*at, Value(1)));
      continue;
    }
    try {
      from_store_fields(doc.fields());
      ADD_FAILURE() << "accepted";
    } catch (const ValueError& e) {
      // No outer path was passed, so the message opens with the field's own name.
      EXPECT_EQ(std::string(e.what()).rfind("x", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find("nested deeper than 64 levels"), std::string::npos) << e.what();
    }
  }
}

TEST(StoreNames, DocumentIds) {
  struct Case {
    std::string id;
    bool ok;
  };
  // The length limit is tried on both sides, 1500 accepted and 1501 refused. "____" is refused
  // because two underscores at each end suffice with nothing between them, while "__x" lacks the
  // closing pair.
  const Case cases[] = {
      {"오딘", true},
      {"123456789012345678", true},
      {"a.b", true},
      {"_x_", true},
      {"__x", true},
      {"___", true},  // too short to be __.*__ with both ends apart
      {std::string(1500, 'a'), true},
      {"", false},
      {"a/b", false},
      {"/", false},
      {".", false},
      {"..", false},
      {"__x__", false},
      {"____", false},
      {std::string(1501, 'a'), false},
      {std::string("\xff"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.substr(0, 20));
    // document_id_problem returns an empty optional for a usable ID, hence the negation.
    EXPECT_EQ(!document_id_problem(c.id).has_value(), c.ok);
  }
}

TEST(StoreNames, FieldPathsQuoteAllButPlainIdentifiers) {
  // A plain name has ASCII letters, digits and underscores and does not start with a digit. Any
  // other is put in backticks, and a backtick or backslash inside gets a backslash before it,
  // which the C++ literals show doubled.
  const std::pair<std::string, std::string> cases[] = {
      {"bossName", "bossName"}, {"_a1", "_a1"},     {"1a", "`1a`"},       {"a.b", "`a.b`"},
      {"보스", "`보스`"},       {"a`b", "`a\\`b`"}, {"a\\b", "`a\\\\b`"}, {"a b", "`a b`"},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(field_path_of(name), path) << name;
}

TEST(StoreNames, RequestParamsArePercentEncodedLikeGooglesClients) {
  // The parentheses become %28 and %29, while slashes and hyphens stay as they are.
  EXPECT_EQ(percent_encode_param("projects/my-proj/databases/(default)"), "projects/my-proj/databases/%28default%29");
}

}  // namespace
}  // namespace serindo::store
