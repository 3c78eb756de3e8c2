/*
 * Reports a failed certificate check twice from the same host and reason: in the log and in the
 * returned text.
 */
#include "cloud/tls_failure.h"

#include "base/logging.h"
#include "shared/const_data.h"

namespace serindo::cloud {

std::string tls_not_verified(std::string_view host, std::string_view reason) {
  LOG_ERROR("TLS: the certificate of {} could not be verified: {}", host, reason);
  return std::string(cMSG_TLS_NOT_VERIFIED) + std::string(host) + " (" + std::string(reason) + ")";
}

}  // namespace serindo::cloud
