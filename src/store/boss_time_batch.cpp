/*
 * Turns boss-time records into Firestore writes, one per record and in the same order, without
 * sending them. A record's boss name is checked first, then its fields are converted, and
 * merge_write wraps them with a mask naming exactly those fields. The first unusable value throws
 * StoreError, so the caller gets either the full list or nothing.
 */
#include "store/boss_time_batch.h"

#include "base/server_id.h"
#include "base/text.h"
#include "shared/const_key.h"
#include "shared/value.h"
#include "store/firestore_client.h"
#include "store/names.h"
#include "store/paths.h"
#include "store/value_codec.h"

namespace serindo::store {
namespace {

// A text for a message: quoted, control characters escaped.
std::string quoted_text(const std::string& text) {
  // Invalid bytes are replaced rather than thrown on, because merge_write quotes names here that
  // have just failed the UTF-8 check.
  return Value(text).dump(-1, ' ', false, Value::error_handler_t::replace);
}

google::firestore::v1::Value text_value(const std::string& text, const std::string& where) {
  if (!is_valid_utf8(text)) throw StoreError(where + ": text is not valid UTF-8");
  google::firestore::v1::Value v;
  v.set_string_value(text);
  return v;
}

// A chapter value as the catalogue had it (its JSON text, store/chapter_catalogue.h).
google::firestore::v1::Value kept_value(const KeptValue& kept, const std::string& where) {
  google::firestore::v1::Value v;
  // Parsing the JSON text brings back the number's kind: "3" gives an integer, "3.0" a double.
  // Both kinds of failure leave as StoreError, so callers handle one type.
  try {
    to_store_value(Value::parse(kept.json()), v, where);
  } catch (const Value::parse_error& e) {
    throw StoreError(where + ": not a value: " + e.what());
  } catch (const ValueError& e) {
    throw StoreError(e.what());
  }
  return v;
}

}  // namespace

// With an update mask Firestore changes only the listed fields, keeps the document's others, and
// creates the document if it does not exist.
google::firestore::v1::Write merge_write(const std::string& document_name, StoreFields fields,
                                         const std::string& where) {
  google::firestore::v1::Write write;
  auto* doc = write.mutable_update();
  doc->set_name(document_name);
  auto& out = *doc->mutable_fields();
  for (auto& [name, value] : fields) {
    if (name.empty() || !is_valid_utf8(name))
      throw StoreError(where + ", field " + quoted_text(name) + ": not a valid field name");
    // The mask takes a field path, while the map below is keyed by the plain name; a field missing
    // from the mask would not be written.
    write.mutable_update_mask()->add_field_paths(field_path_of(name));
    out[name] = std::move(value);
  }
  return write;
}

StoreFields boss_time_fields(const BotamRecord& record, const std::string& where) {
  auto field_where = [&](const char* name) { return where + ", field " + quoted_text(name); };
  google::firestore::v1::Value margin;
  // An absent margin is written as an explicit null, so it replaces a margin stored earlier.
  if (record.error_margin)
    margin = text_value(*record.error_margin, field_where(kERROR_MARGIN));
  else
    margin.set_null_value(google::protobuf::NULL_VALUE);
  StoreFields fields;
  fields.reserve(8);
  fields.emplace_back(kFM_DATETIME, text_value(record.fm_datetime, field_where(kFM_DATETIME)));
  fields.emplace_back(kFM_DATETIME_TO, text_value(record.fm_datetime_to, field_where(kFM_DATETIME_TO)));
  fields.emplace_back(kERROR_MARGIN, std::move(margin));
  fields.emplace_back(kBOSS_NAME, text_value(record.boss_name, field_where(kBOSS_NAME)));
  fields.emplace_back(kCHAP_NO, kept_value(record.chap_number, field_where(kCHAP_NO)));
  fields.emplace_back(kCHAP_NAME, text_value(record.chap_name, field_where(kCHAP_NAME)));
  fields.emplace_back(kCHAP_ALIAS, kept_value(record.chap_alias, field_where(kCHAP_ALIAS)));
  // Without a blessed flag the field stays out of the mask too, so a value already in the document
  // is left as it was.
  if (record.blessed) {
    google::firestore::v1::Value blessed;
    blessed.set_boolean_value(*record.blessed);
    fields.emplace_back(kBOSS_BLESSED, std::move(blessed));
  }
  return fields;
}

std::vector<google::firestore::v1::Write> build_boss_time_writes(const std::string& documents_root,
                                                                 const DiscordServerId& server,
                                                                 const std::vector<BotamRecord>& records) {
  std::vector<google::firestore::v1::Write> writes;
  writes.reserve(records.size());
  for (const BotamRecord& record : records) {
    const std::string& boss = record.boss_name;
    // Checked before the name goes into the document path. Two records with the same boss name
    // give two writes to the same document.
    if (auto problem = document_id_problem(boss))
      throw StoreError("invalid bossName " + quoted_text(boss) + ": " + *problem);
    const std::string where = "bossName " + quoted_text(boss);
    writes.push_back(
        merge_write(documents_root + "/" + guild_path(server, boss), boss_time_fields(record, where), where));
  }
  return writes;
}

}  // namespace serindo::store
