#pragma once

// Secrets taken out of a text that came from outside (a service's error
// words, a status message) before it reaches a log line or a box: bearer
// tokens, Google access tokens, JWT-shaped strings and private-key text. Each
// becomes a marker saying what was there, in time linear in the text's length.
//
// Threads: any thread; no state.

#include <string>
#include <string_view>

namespace serindo {

// "Bearer <token>" (any case) -> "Bearer [token removed]"; "ya29.<...>" ->
// "[token removed]"; three base64url parts joined by dots whose first starts
// with "eyJ" (a JSON object's start) -> "[JWT removed]"; from "-----BEGIN
// ... PRIVATE KEY-----" to its END line, or to the end of the text when it
// was cut off -> "[private key removed]". Everything else stays as it is.
std::string scrub_secrets(std::string_view text);

}  // namespace serindo
