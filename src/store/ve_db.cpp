#include "store/ve_db.h"

#include <vector>

#include "app/common.h"
#include "app/logging.h"
#include "shared/const_data.h"
#include "shared/const_key.h"
#include "store/firestore_client.h"
#include "store/names.h"
#include "store/value_codec.h"

namespace serindo {
namespace v1 = google::firestore::v1;
namespace {

// A text for a log line: quoted, control characters escaped.
std::string quoted(const std::string& text) {
  return Value(text).dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace

VeDB::VeDB() : VeDB(resource_path("auth/firebase.json")) {}

VeDB::VeDB(const std::string& credentials_path) : VeDB(credentials_path, store::StoreOptions{}) {}

VeDB::VeDB(const std::string& credentials_path, const store::StoreOptions& options)
    : cred(cloud::load_service_account_key(credentials_path)),
      app(store::FirestoreApp::initialize(cred, options)),
      db(std::make_unique<store::FirestoreClient>(*app)) {
  LOG_INFO("{}", cLOG_FIRESTORE_INIT_COMPLETE);
}

VeDB::~VeDB() = default;

std::pair<bool, std::optional<Value>> VeDB::get_odin_guild_info(std::uint64_t server_id) {
  try {
    auto fields = db->get_document(std::string(kCOL_ODINGUILD2) + "/" + std::to_string(server_id));
    if (!fields) return {false, std::nullopt};
    return {true, std::move(fields)};
  } catch (const std::exception& e) {
    LOG_ERROR("{}", e.what());
    return {false, std::nullopt};
  }
}

std::pair<bool, Value> VeDB::get_control_version() {
  try {
    auto fields = db->get_document(std::string(kCOL_ODINVERIONCONTROL) + "/velkaro");
    if (!fields) {
      LOG_ERROR("{}", cLOG_NO_APP_VERSION);
      return {false, 0};
    }
    auto it = fields->find("Version");
    if (it == fields->end() || !it->is_number()) {
      LOG_ERROR("{}/velkaro: the field \"Version\" is missing or not a number", kCOL_ODINVERIONCONTROL);
      return {false, 0};
    }
    LOG_INFO("{}{}", cLOG_VERSION_PREFIX, it->dump());
    return {true, *it};
  } catch (const std::exception& e) {
    LOG_ERROR("{}", e.what());
    return {false, 0};
  }
}

std::pair<bool, std::optional<Value>> VeDB::set_guild_interval_boss_time(const std::string& server_id_text,
                                                                         const Value& records) {
  try {
    if (!is_valid_discord_server_id(server_id_text))
      throw store::StoreError("invalid Discord server ID " + quoted(server_id_text) + ": it must be 17 to 19 digits");
    if (!records.is_array()) throw store::StoreError("the boss-time records must be a list");

    const std::string base = std::string(kCOL_ODINGUILD2) + "/" + server_id_text + "/" + kCOL_BOSSTIME + "/";
    std::vector<v1::Write> writes;
    writes.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      const Value& record = records[i];
      const std::string where = "records[" + std::to_string(i) + "]";
      if (!record.is_object()) throw store::StoreError(where + ": a boss-time record must be a mapping");
      auto name = record.find(kBOSS_NAME);
      if (name == record.end() || !name->is_string())
        throw store::StoreError(where + ": \"bossName\" is missing or not a text");
      const std::string& boss = name->get_ref<const std::string&>();
      if (auto problem = store::document_id_problem(boss))
        throw store::StoreError("invalid bossName " + quoted(boss) + ": " + *problem);

      v1::Write& write = writes.emplace_back();
      v1::Document* doc = write.mutable_update();
      doc->set_name(db->document_name(base + boss));
      auto& fields = *doc->mutable_fields();
      for (auto it = record.begin(); it != record.end(); ++it) {
        if (!store::is_valid_utf8(it.key()) || it.key().empty())
          throw store::StoreError(where + ": field name " + quoted(it.key()) + " is not valid");
        store::to_store_value(it.value(), fields[it.key()], where + "." + it.key());
        write.mutable_update_mask()->add_field_paths(store::field_path_of(it.key()));
      }
    }
    db->commit(writes);
    LOG_DEBUG("{}", cLOG_BATCH_UPDATED);
    return {true, records};
  } catch (const std::exception& e) {
    LOG_DEBUG("{}", e.what());
    return {false, std::nullopt};
  }
}

std::pair<bool, std::optional<Value>> VeDB::get_odin_data_chap_boss_list() {
  try {
    auto fields = db->get_document(std::string(kCOL_ODINDATA) + "/" + kDOC_ODIN_CHAPTER_BOSS);
    if (!fields) return {false, std::nullopt};
    auto it = fields->find(kFLD_CHAP_BOSS_LIST);
    if (it == fields->end()) {
      LOG_ERROR("{}/{}: the field \"{}\" is missing", kCOL_ODINDATA, kDOC_ODIN_CHAPTER_BOSS, kFLD_CHAP_BOSS_LIST);
      return {false, std::nullopt};
    }
    return {true, std::move(*it)};
  } catch (const std::exception& e) {
    LOG_ERROR("{}", e.what());
    return {false, std::nullopt};
  }
}

}  // namespace serindo
