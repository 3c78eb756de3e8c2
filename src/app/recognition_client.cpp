/*
 * Hands the cloud client the key file's path under the resource directory.
 */
#include "app/recognition_client.h"

#include "base/resource.h"
#include "cloud/vision_client.h"

namespace serindo {

void create_recognition_client() { cloud::create_client(resource_path("auth/cloudvision.json")); }

}  // namespace serindo
