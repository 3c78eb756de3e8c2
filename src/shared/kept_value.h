#pragma once

#include <string>
#include <utility>

namespace serindo {

// A value of the store's that the program carries but never reads: a
// chapter's "chapNumber" and "chapAlias", copied from the catalogue into each
// boss-time record and written back with it. It holds the value's JSON text
// as the store layer made it (src/store/value_codec.h), so the value goes back
// to the store with the kind it came with (an integer stays an integer, 2.0
// stays a double, a mapping keeps its keys and their order).
//
// Threads: any thread; a plain value.
class KeptValue {
 public:
  KeptValue() = default;  // null
  explicit KeptValue(std::string json) : json_(std::move(json)) {}

  const std::string& json() const { return json_; }

  bool operator==(const KeptValue&) const = default;

 private:
  std::string json_ = "null";
};

}  // namespace serindo
