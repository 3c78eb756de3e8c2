#include "store/ve_db.h"

#include "base/logging.h"
#include "base/resource.h"
#include "shared/const_data.h"
#include "shared/const_key.h"
#include "store/boss_time_batch.h"
#include "store/firestore_client.h"

namespace serindo {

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
    db->commit(store::build_boss_time_writes(app->documents_root(), server_id_text, records));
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
