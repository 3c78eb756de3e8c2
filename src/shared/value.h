#pragma once

#include <nlohmann/json.hpp>

namespace serindo {

// The value type of every record that crosses modules: chapter entries, boss
// mappings, the catalogue, boss-time records, guild documents and the user
// settings. It is an ordered JSON value, so a mapping keeps its key order.
//
// Requirement on every producer and consumer: a value keeps the kind the store
// gave it. An integer stays an integer (number_integer or number_unsigned), a
// double stays a double (number_float, also when its value is whole), a text
// stays a text, a null stays null, and nested mappings and lists stay what they
// are. The store layer converts to and from Firestore values without loss in
// both directions; store kinds that JSON has no kind for are carried as
// described in src/store.
using Value = nlohmann::ordered_json;

}  // namespace serindo
