#include "store/boss_time_batch.h"

#include "base/server_id.h"
#include "base/text.h"
#include "shared/const_key.h"
#include "store/firestore_client.h"
#include "store/names.h"
#include "store/value_codec.h"

namespace serindo::store {
namespace {

// A text for a message: quoted, control characters escaped.
std::string quoted(const std::string& text) {
  return Value(text).dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace

std::vector<google::firestore::v1::Write> build_boss_time_writes(const std::string& documents_root,
                                                                 const std::string& server_id_text,
                                                                 const Value& records) {
  if (!is_valid_discord_server_id(server_id_text))
    throw StoreError("invalid Discord server ID " + quoted(server_id_text) + ": it must be 17 to 19 digits");
  if (!records.is_array()) throw StoreError("the boss-time records must be a list");

  const std::string base = documents_root + "/" + kCOL_ODINGUILD2 + "/" + server_id_text + "/" + kCOL_BOSSTIME + "/";
  std::vector<google::firestore::v1::Write> writes;
  writes.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Value& record = records[i];
    const std::string where = "records[" + std::to_string(i) + "]";
    if (!record.is_object()) throw StoreError(where + ": a boss-time record must be a mapping");
    auto name = record.find(kBOSS_NAME);
    if (name == record.end() || !name->is_string()) throw StoreError(where + ": \"bossName\" is missing or not a text");
    const std::string& boss = name->get_ref<const std::string&>();
    if (auto problem = document_id_problem(boss))
      throw StoreError("invalid bossName " + quoted(boss) + ": " + *problem);

    auto& write = writes.emplace_back();
    auto* doc = write.mutable_update();
    doc->set_name(base + boss);
    auto& fields = *doc->mutable_fields();
    for (auto it = record.begin(); it != record.end(); ++it) {
      const std::string field_where = "bossName " + quoted(boss) + ", field " + quoted(it.key());
      if (it.key().empty() || !is_valid_utf8(it.key())) throw StoreError(field_where + ": not a valid field name");
      try {
        to_store_value(it.value(), fields[it.key()], field_where);
      } catch (const ValueError& e) {
        throw StoreError(e.what());
      }
      write.mutable_update_mask()->add_field_paths(field_path_of(it.key()));
    }
  }
  return writes;
}

}  // namespace serindo::store
