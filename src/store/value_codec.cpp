/*
 * Converts record values to the store's typed values and back, recursing through lists and
 * mappings. Writing starts at to_store_value, which sends an object with one reserved key to
 * tagged_to_store and any other object to to_map; both lead back to to_store_value for nested
 * values. Reading goes through read_value and read_fields, which call each other and carry a depth
 * that is checked against kMaxJsonDepth. Both directions share single_tag, so what reading wraps
 * is exactly what writing would otherwise take for a tag. A growing path such as a.b[3] travels
 * along, and fail puts it in front of the message of the ValueError it throws.
 */
#include "store/value_codec.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "base/base64.h"
#include "base/text.h"
#include "shared/bounded_json.h"

namespace serindo::store {
namespace v1 = google::firestore::v1;
namespace {

constexpr const char* kTagTimestamp = "$timestamp";
constexpr const char* kTagBytes = "$bytes";
constexpr const char* kTagReference = "$reference";
constexpr const char* kTagGeoPoint = "$geopoint";
constexpr const char* kTagMap = "$map";

// A new tag must be added here as well as in tagged_to_store, whose last branch takes whatever is
// left as "$map".
bool is_reserved_tag(const std::string& key) {
  return key == kTagTimestamp || key == kTagBytes || key == kTagReference || key == kTagGeoPoint || key == kTagMap;
}

[[noreturn]] void fail(const std::string& where, const std::string& what) { throw ValueError(where + ": " + what); }

// --- RFC 3339 timestamps in UTC (proleptic Gregorian calendar) ---

// The store's range: 0001-01-01T00:00:00Z to 9999-12-31T23:59:59.999999999Z.
constexpr std::int64_t kMinSeconds = -62135596800;
constexpr std::int64_t kMaxSeconds = 253402300799;

// RFC 3339 in UTC, the fraction only when there are nanoseconds. Absent for a
// time outside the store's range or a fraction that is no count of
// nanoseconds, which the store never sends.
std::optional<std::string> format_timestamp(std::int64_t seconds, std::int32_t nanos) {
  using namespace std::chrono;
  // This check also keeps the year at four digits, so the text has the fixed width that
  // parse_timestamp expects.
  if (seconds < kMinSeconds || seconds > kMaxSeconds || nanos < 0 || nanos > 999999999) return std::nullopt;
  const sys_seconds time{std::chrono::seconds{seconds}};
  // floor rounds towards the past, which matters before 1970: second -1 falls on day -1 and gives
  // 1969-12-31T23:59:59. Truncation would pick day 0 and leave a negative time of day.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  std::string out = buf;
  if (nanos != 0) {
    // Padding to nine digits keeps the place value: 5000000 nanoseconds become .005000000.
    std::snprintf(buf, sizeof buf, ".%09d", static_cast<int>(nanos));
    out += buf;
  }
  return out + "Z";
}

bool parse_digits(const std::string& s, std::size_t pos, std::size_t n, int& out) {
  // Takes exactly n decimal digits, with no sign or space. On failure out may already hold part of
  // the number, so callers use it only after true.
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

bool parse_timestamp(const std::string& s, std::int64_t& seconds, std::int32_t& nanos) {
  int y, mo, d, h, mi, se;
  // The order of these tests guards the indexing: the length test comes before s[4] and the later
  // positions are read. The shortest accepted text, 2024-05-01T13:05:09Z, has exactly 20
  // characters, so s[19] below exists too.
  if (!parse_digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !parse_digits(s, 5, 2, mo) || s[7] != '-' ||
      !parse_digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !parse_digits(s, 11, 2, h) || s[13] != ':' ||
      !parse_digits(s, 14, 2, mi) || s[16] != ':' || !parse_digits(s, 17, 2, se))
    return false;
  std::size_t pos = 19;
  nanos = 0;
  if (s[pos] == '.') {
    ++pos;
    std::size_t digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Nine digits at most keep the number within 999999999, which fits the 32-bit nanos; a finer
      // fraction is refused rather than rounded.
      if (++digits > 9) return false;
      nanos = nanos * 10 + (s[pos] - '0');
      ++pos;
    }
    if (digits == 0) return false;
    // Scales a short fraction up to nanoseconds: .5 is read as 5 and multiplied by ten eight
    // times, giving 500000000.
    for (std::size_t k = digits; k < 9; ++k) nanos *= 10;
  }
  // Exactly one character must remain, and it must be the UTC mark, so an offset such as +09:00 is
  // refused. The length is tested first because a fraction may run to the end of the text, where
  // s[pos] would be no character of it.
  if (pos + 1 != s.size() || (s[pos] != 'Z' && s[pos] != 'z')) return false;
  using namespace std::chrono;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // date.ok() knows month lengths and leap years, so 2023-02-29 is refused here instead of
  // becoming a day in March. A leap second written as 60 is refused too.
  if (y < 1 || !date.ok() || h > 23 || mi > 59 || se > 59) return false;
  const sys_seconds time = sys_days{date} + hours{h} + minutes{mi} + std::chrono::seconds{se};
  seconds = time.time_since_epoch().count();
  return seconds >= kMinSeconds && seconds <= kMaxSeconds;
}

// --- Value -> store ---

const Value* single_tag(const Value& in, std::string& tag) {
  // An object with a second key is an ordinary mapping, even if one of its keys is reserved. The
  // pointer returned leads into the given value and lives no longer than it does.
  if (!in.is_object() || in.size() != 1) return nullptr;
  auto it = in.begin();
  if (!is_reserved_tag(it.key())) return nullptr;
  tag = it.key();
  return &it.value();
}

void check_text(const std::string& text, const std::string& where) {
  // Protobuf string fields must hold UTF-8, so bad text is refused here, with its place named,
  // before it is put into a message.
  if (!is_valid_utf8(text)) fail(where, "text is not valid UTF-8");
}

void to_map(const Value& in, v1::MapValue& out, const std::string& where) {
  auto& fields = *out.mutable_fields();
  for (auto it = in.begin(); it != in.end(); ++it) {
    check_text(it.key(), where + " (field name)");
    v1::Value v;
    // Each field is converted completely before it enters the map, so a refused value leaves no
    // half-filled entry under its key.
    to_store_value(it.value(), v, where + "." + it.key());
    fields[it.key()] = std::move(v);
  }
}

void tagged_to_store(const std::string& tag, const Value& arg, v1::Value& out, const std::string& where) {
  // A reserved key with an unfit argument is an error, not an ordinary mapping: {"$timestamp": 5}
  // throws instead of being stored as a map with that field.
  if (tag == kTagTimestamp) {
    std::int64_t seconds;
    std::int32_t nanos;
    if (!arg.is_string() || !parse_timestamp(arg.get_ref<const std::string&>(), seconds, nanos))
      fail(where,
           "\"$timestamp\" must be an RFC 3339 text in UTC between years 1 and 9999, like "
           "\"2024-05-01T13:05:09Z\"");
    out.mutable_timestamp_value()->set_seconds(seconds);
    out.mutable_timestamp_value()->set_nanos(nanos);
  } else if (tag == kTagBytes) {
    std::optional<std::vector<std::uint8_t>> bytes;
    if (arg.is_string()) bytes = base64_decode(arg.get_ref<const std::string&>());
    if (!bytes) fail(where, "\"$bytes\" must be a base64 text");
    out.set_bytes_value(std::string(bytes->begin(), bytes->end()));
  } else if (tag == kTagReference) {
    if (!arg.is_string() || arg.get_ref<const std::string&>().empty())
      fail(where, "\"$reference\" must be a document's full name");
    check_text(arg.get_ref<const std::string&>(), where);
    out.set_reference_value(arg.get<std::string>());
  } else if (tag == kTagGeoPoint) {
    if (!arg.is_array() || arg.size() != 2 || !arg[0].is_number() || !arg[1].is_number())
      fail(where, "\"$geopoint\" must be a list [latitude, longitude]");
    double lat = arg[0].get<double>();
    double lng = arg[1].get<double>();
    // The comparisons are written as negated ranges so that NaN, for which every comparison is
    // false, is refused as well.
    if (!(lat >= -90 && lat <= 90) || !(lng >= -180 && lng <= 180))
      fail(where, "\"$geopoint\" latitude must lie in [-90, 90] and longitude in [-180, 180]");
    out.mutable_geo_point_value()->set_latitude(lat);
    out.mutable_geo_point_value()->set_longitude(lng);
  } else {  // kTagMap
    if (!arg.is_object()) fail(where, "\"$map\" must hold a mapping");
    // Goes to to_map directly, so the inner key is not looked at as a tag again: {"$map":
    // {"$bytes": 1}} is stored as a map whose field "$bytes" is the integer 1.
    to_map(arg, *out.mutable_map_value(), where);
  }
}

}  // namespace

void to_store_value(const Value& in, v1::Value& out, const std::string& where) {
  // Clearing first lets a caller reuse a message. If a nested value is refused later, the
  // exception leaves out partly filled, so it must not be sent.
  out.Clear();
  switch (in.type()) {
    case Value::value_t::null:
      out.set_null_value(google::protobuf::NULL_VALUE);
      return;
    case Value::value_t::boolean:
      out.set_boolean_value(in.get<bool>());
      return;
    case Value::value_t::number_integer:
      out.set_integer_value(in.get<std::int64_t>());
      return;
    case Value::value_t::number_unsigned: {
      auto u = in.get<std::uint64_t>();
      // 9223372036854775807 still passes; one more would turn negative in the cast below.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        fail(where, "integer " + std::to_string(u) + " is beyond the store's signed 64-bit range");
      out.set_integer_value(static_cast<std::int64_t>(u));
      return;
    }
    case Value::value_t::number_float:
      out.set_double_value(in.get<double>());
      return;
    case Value::value_t::string:
      check_text(in.get_ref<const std::string&>(), where);
      out.set_string_value(in.get<std::string>());
      return;
    case Value::value_t::array: {
      // Asking for the mutable list selects the list kind even when there are no items, so an
      // empty list is stored as a list and not as an unset value. The mapping case below relies on
      // the same effect.
      auto* arr = out.mutable_array_value();
      std::size_t i = 0;
      for (const auto& item : in) {
        std::string item_where = where + "[" + std::to_string(i++) + "]";
        // Only direct nesting is refused; a mapping between the two lists makes the inner one
        // acceptable.
        if (item.is_array()) fail(item_where, "a list cannot stand directly inside a list in the store");
        to_store_value(item, *arr->add_values(), item_where);
      }
      return;
    }
    case Value::value_t::object: {
      std::string tag;
      if (const Value* arg = single_tag(in, tag)) {
        tagged_to_store(tag, *arg, out, where);
        return;
      }
      to_map(in, *out.mutable_map_value(), where);
      return;
    }
    case Value::value_t::binary:
      // Binary data shares the store's bytes kind with "$bytes", so it is read back as a "$bytes"
      // mapping.
      out.set_bytes_value(std::string(in.get_binary().begin(), in.get_binary().end()));
      return;
    case Value::value_t::discarded:
      break;
  }
  fail(where, "value has no kind that the store can hold");
}

namespace {

Value read_value(const v1::Value& in, const std::string& where, int depth);

// `depth` counts the levels of lists and mappings around and including this
// one; a document's own fields are level 1.
Value read_fields(const google::protobuf::Map<std::string, v1::Value>& fields, const std::string& where, int depth) {
  if (depth > kMaxJsonDepth)
    fail(where, "the store holds lists and mappings nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  std::vector<const std::string*> keys;
  keys.reserve(fields.size());
  // A protobuf map has no dependable iteration order, so the keys are sorted to give the same
  // result on each read. The pointers stay valid because the map is not changed meanwhile.
  for (const auto& [k, v] : fields) keys.push_back(&k);
  std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  Value out = Value::object();
  // The depth is passed on unchanged, since a plain field adds no level; read_value adds one when
  // it meets a list or mapping. An empty where marks the document itself, whose field names get no
  // leading dot.
  for (const std::string* k : keys) out[*k] = read_value(fields.at(*k), where.empty() ? *k : where + "." + *k, depth);
  return out;
}

Value read_value(const v1::Value& in, const std::string& where, int depth) {
  switch (in.value_type_case()) {
    case v1::Value::kNullValue:
      return nullptr;
    case v1::Value::kBooleanValue:
      return in.boolean_value();
    case v1::Value::kIntegerValue:
      return static_cast<std::int64_t>(in.integer_value());
    case v1::Value::kDoubleValue:
      return in.double_value();
    case v1::Value::kStringValue:
      return in.string_value();
    case v1::Value::kTimestampValue: {
      std::optional<std::string> text = format_timestamp(in.timestamp_value().seconds(), in.timestamp_value().nanos());
      if (!text) fail(where, "the store holds a time outside the years 1 to 9999");
      return Value::object({{kTagTimestamp, std::move(*text)}});
    }
    case v1::Value::kBytesValue:
      return Value::object({{kTagBytes, base64_encode(in.bytes_value())}});
    case v1::Value::kReferenceValue:
      return Value::object({{kTagReference, in.reference_value()}});
    case v1::Value::kGeoPointValue:
      return Value::object(
          {{kTagGeoPoint, Value::array({in.geo_point_value().latitude(), in.geo_point_value().longitude()})}});
    case v1::Value::kArrayValue: {
      // Lists are checked here because they do not pass through read_fields, which makes the same
      // check for mappings.
      if (depth + 1 > kMaxJsonDepth)
        fail(where,
             "the store holds lists and mappings nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
      Value out = Value::array();
      std::size_t i = 0;
      for (const auto& item : in.array_value().values())
        out.push_back(read_value(item, where + "[" + std::to_string(i++) + "]", depth + 1));
      return out;
    }
    case v1::Value::kMapValue: {
      Value fields = read_fields(in.map_value().fields(), where, depth + 1);
      std::string tag;
      // A stored map {"$bytes": "abc"} would be written back as bytes, so it is returned as
      // {"$map": {"$bytes": "abc"}}. A map whose only key is "$map" is wrapped in the same way.
      if (single_tag(fields, tag)) return Value::object({{kTagMap, std::move(fields)}});
      return fields;
    }
    default:
      break;
  }
  fail(where, "the store holds a value of a kind that this program cannot carry (kind " +
                  std::to_string(static_cast<int>(in.value_type_case())) + ")");
}

}  // namespace

Value from_store_fields(const google::protobuf::Map<std::string, v1::Value>& fields) {
  // A document is itself a mapping and so starts at level 1.
  return read_fields(fields, "", 1);
}

// Starts at level 0 because the value may be a scalar; a list or mapping here becomes level 1,
// which matches the count for a document's fields.
Value from_store_value(const v1::Value& in, const std::string& where) { return read_value(in, where, 0); }

}  // namespace serindo::store
