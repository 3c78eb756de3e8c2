// The system's root certificates on Linux: gRPC and libcurl read the usual
// bundle themselves, so nothing is read here.
#include "platform/root_certificates.h"

namespace serindo::platform {

RootCertificates system_root_certificates() { return {}; }

}  // namespace serindo::platform
