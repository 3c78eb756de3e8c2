#pragma once

#include "shared/value.h"

namespace serindo::testsupport {

// Equality that also compares kinds: 2 and 2.0 differ here (nlohmann's own
// == calls them equal). Signed and unsigned integers are one kind.
inline bool same(const Value& a, const Value& b) {
  auto kind = [](const Value& v) { return v.is_number_integer() ? Value::value_t::number_integer : v.type(); };
  if (kind(a) != kind(b)) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !same(*it, *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

}  // namespace serindo::testsupport
