// libFuzzer target for the store's value codec. The first byte picks what the
// rest is: a serialized store value (as the store sends it) or a JSON text (as
// a record the program writes). Either is refused with a ValueError or goes
// through the codec and back without a change of value or kind.

#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/util/message_differencer.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "same_kind.h"
#include "shared/bounded_json.h"
#include "store/value_codec.h"

namespace {

namespace v1 = google::firestore::v1;
using namespace serindo;

bool has_nan(const Value& v) {
  if (v.is_number_float()) return std::isnan(v.get<double>());
  if (v.is_structured())
    for (const auto& item : v)
      if (has_nan(item)) return true;
  return false;
}

// A value the store sent: read, and when it can be written back (the store
// may hold what the program never writes: a list in a list, a timestamp
// outside years 1 to 9999), read again gives the same.
void from_store(std::string_view bytes) {
  v1::Value stored;
  if (!stored.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) return;
  Value read;
  try {
    read = store::from_store_value(stored);
  } catch (const store::ValueError&) {
    return;
  }
  v1::Value written;
  try {
    store::to_store_value(read, written);
  } catch (const store::ValueError&) {
    return;
  }
  const Value again = store::from_store_value(written);
  if (!has_nan(read) && !testsupport::same(read, again)) std::abort();
}

// A record the program writes: once through the store's kinds, writing the
// value read back gives the same store value.
void to_store(std::string_view text) {
  Value record;
  try {
    record = parse_bounded_json<Value>(text, "fuzz");
  } catch (const JsonReadError&) {
    return;
  }
  v1::Value stored;
  try {
    store::to_store_value(record, stored);
  } catch (const store::ValueError&) {
    return;
  }
  const Value read = store::from_store_value(stored);
  v1::Value again;
  store::to_store_value(read, again);
  if (!google::protobuf::util::MessageDifferencer::Equals(stored, again)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The parser logs every text that is not UTF-8; the search meets millions.
  google::protobuf::SetLogHandler(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1)
    to_store(rest);
  else
    from_store(rest);
  return 0;
}
