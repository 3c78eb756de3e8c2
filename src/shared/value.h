#pragma once

#include <nlohmann/json.hpp>

namespace serindo {

// A JSON value, ordered: a mapping keeps its key order. The store layer reads
// and writes the store's documents with it (src/store), and the settings code
// keeps the settings file with it (ui/user_setting.h); nothing else uses it.
// What crosses modules is typed: the catalogue's entries
// (recognition/chap_boss.h), boss-time records (recognition/botam.h) and the
// store's answers (store/answers.h); a chapter value that the program only
// carries is kept as its JSON text (shared/kept_value.h).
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
