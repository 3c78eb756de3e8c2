#include "app/recognition_client.h"

#include "app/common.h"
#include "cloud/service_account.h"

namespace serindo {

void create_recognition_client() { cloud::load_service_account_key(resource_path("auth/cloudvision.json")); }

}  // namespace serindo
