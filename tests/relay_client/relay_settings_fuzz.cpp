// libFuzzer target for auth/relay.json: any bytes as the file's text, and
// any text as the relay's address. Neither may crash or trip a sanitizer; a
// refusal is a RelaySettingsError, and what is taken keeps its promise: an
// https address, or plain http to this machine, with a host and a port.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cloud/endpoint.h"
#include "relay/client/relay_settings.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_taken(const serindo::relay::RelaySettings& s) {
  check(!s.host.empty());
  check(s.target.size() > s.host.size() + 1 && s.target.rfind(s.host + ":", 0) == 0);
  if (!s.tls) check(serindo::cloud::is_loopback_host(s.host));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    check_taken(serindo::relay::parse_relay_settings(text, "fuzz"));
  } catch (const serindo::relay::RelaySettingsError&) {
  }
  try {
    check_taken(serindo::relay::relay_settings_of_url(text, "fuzz"));
  } catch (const serindo::relay::RelaySettingsError&) {
  }
  return 0;
}
