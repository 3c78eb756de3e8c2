#include "store/boss_time_batch.h"

#include "base/server_id.h"
#include "base/text.h"
#include "shared/const_key.h"
#include "store/firestore_client.h"
#include "store/names.h"
#include "store/paths.h"
#include "store/value_codec.h"

namespace serindo::store {
namespace {

// A text for a message: quoted, control characters escaped.
std::string quoted(const std::string& text) {
  return Value(text).dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace

Value boss_time_fields(const BotamRecord& record) {
  Value fields = Value::object();
  fields[kFM_DATETIME] = record.fm_datetime;
  fields[kFM_DATETIME_TO] = record.fm_datetime_to;
  fields[kERROR_MARGIN] = record.error_margin ? Value(*record.error_margin) : Value(nullptr);
  fields[kBOSS_NAME] = record.boss_name;
  fields[kCHAP_NO] = record.chap_number;
  fields[kCHAP_NAME] = record.chap_name;
  fields[kCHAP_ALIAS] = record.chap_alias;
  if (record.blessed) fields[kBOSS_BLESSED] = *record.blessed;
  return fields;
}

google::firestore::v1::Write merge_write(const std::string& document_name, const Value& fields,
                                         const std::string& where) {
  if (!fields.is_object()) throw StoreError(where + ": the fields must be a mapping");
  google::firestore::v1::Write write;
  auto* doc = write.mutable_update();
  doc->set_name(document_name);
  auto& out = *doc->mutable_fields();
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    const std::string field_where = where + ", field " + quoted(it.key());
    if (it.key().empty() || !is_valid_utf8(it.key())) throw StoreError(field_where + ": not a valid field name");
    try {
      to_store_value(it.value(), out[it.key()], field_where);
    } catch (const ValueError& e) {
      throw StoreError(e.what());
    }
    write.mutable_update_mask()->add_field_paths(field_path_of(it.key()));
  }
  return write;
}

std::vector<google::firestore::v1::Write> build_boss_time_writes(const std::string& documents_root,
                                                                 const DiscordServerId& server,
                                                                 const std::vector<BotamRecord>& records) {
  std::vector<google::firestore::v1::Write> writes;
  writes.reserve(records.size());
  for (const BotamRecord& record : records) {
    const std::string& boss = record.boss_name;
    if (auto problem = document_id_problem(boss))
      throw StoreError("invalid bossName " + quoted(boss) + ": " + *problem);
    writes.push_back(merge_write(documents_root + "/" + guild_path(server, boss), boss_time_fields(record),
                                 "bossName " + quoted(boss)));
  }
  return writes;
}

}  // namespace serindo::store
