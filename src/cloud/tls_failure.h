#pragma once

// How a TLS connection whose server certificate could not be verified is
// told: one error line naming the host and the TLS library's reason, and a
// text for the error that reaches the user.
//
// Threads: any thread; no state.

#include <string>
#include <string_view>

namespace serindo::cloud {

// Logs the failure (error level, with the host and the reason) and returns
// the text for the error: cMSG_TLS_NOT_VERIFIED, the host and the reason in
// parentheses.
std::string tls_not_verified(std::string_view host, std::string_view reason);

}  // namespace serindo::cloud
