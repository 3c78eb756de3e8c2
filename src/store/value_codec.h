#pragma once

// Conversion between the program's record value (serindo::Value) and the
// store's typed value (google.firestore.v1.Value), without loss either way.
//
//   Value kind                      store kind
//   null                            null_value
//   boolean                         boolean_value
//   integer (signed or unsigned)    integer_value (signed 64-bit; larger unsigned
//                                   numbers are refused)
//   double (also a whole one, 2.0)  double_value
//   text (UTF-8)                    string_value
//   list                            array_value (a list directly inside a list
//                                   is refused, as the store refuses it)
//   mapping                         map_value, keys in the order they arrive
//                                   (read mappings are ordered by key)
//
// Store kinds that JSON has no kind for are carried as a mapping with exactly
// one reserved key, and written back as the kind they came from:
//
//   {"$timestamp": "2024-05-01T13:05:09.123456789Z"}  RFC 3339 in UTC, the
//                                   fraction only when there are nanoseconds
//   {"$bytes": "<base64>"}          bytes
//   {"$reference": "projects/p/databases/(default)/documents/C/d"}
//   {"$geopoint": [latitude, longitude]}
//   {"$map": {...}}                 a stored mapping whose only key happens to be
//                                   one of these reserved keys
//
// Store kinds outside this list (pipeline-only expressions) are refused.
// Every refusal throws ValueError with a message that says what was wrong.

#include <stdexcept>
#include <string>
#include <string_view>

#include "shared/value.h"

// clang-format off
#include "store/hide_win32_macros.h"
#include "google/firestore/v1/document.pb.h"
#include "store/restore_win32_macros.h"
// clang-format on

namespace serindo::store {

class ValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `where` names the value in messages (a field name, "records[3]").
void to_store_value(const Value& in, google::firestore::v1::Value& out, const std::string& where = "value");
Value from_store_value(const google::firestore::v1::Value& in, const std::string& where = "value");

// The fields of a document as a mapping ordered by field name.
Value from_store_fields(const google::protobuf::Map<std::string, google::firestore::v1::Value>& fields);

}  // namespace serindo::store
