#pragma once

// Relay mode's one setting: "auth/relay.json" beside the program, holding
// {"relay": "https://…"}, the address of the deployment's relay. When the
// file is there, neither key file is needed or read: every store and
// recognition request goes through the relay. When it is not, the program
// talks to the store and the recognition service directly, with the keys.
//
// Plain functions and values; any thread.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace serindo::relay {

// The file, relative to the resource base directory.
inline constexpr const char* kRelaySettingsFile = "auth/relay.json";
// Larger is no settings file of ours.
inline constexpr std::size_t kMaxRelaySettingsBytes = 4096;

// A relay file or address that cannot be used: what() names the file and
// what is wrong, in one line.
class RelaySettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RelaySettings {
  std::string url;     // as the file gives it, for the log
  std::string target;  // host:port, as gRPC names the server
  std::string host;    // the host alone: the name the relay's certificate must carry
  bool tls = true;     // https (false: plain http, to this machine only)
};

// The settings of a relay address: "https://host[:port][/]" with a host name
// or address (port 443 unless given), or "http://" to a loopback host
// (localhost, 127.x.y.z, [::1]; port 80 unless given). Anything else (another
// scheme, plain http elsewhere, user information, a path, a query) is refused
// with a RelaySettingsError whose text begins with `source`.
RelaySettings relay_settings_of_url(std::string_view url, std::string_view source);

// The settings of the file's text: one JSON object whose "relay" is a text
// (other keys are left alone).
RelaySettings parse_relay_settings(std::string_view text, std::string_view source);

// The file at `path`: absent when there is no such file (direct mode);
// otherwise its settings, or a RelaySettingsError for a file that cannot be
// read or used.
std::optional<RelaySettings> read_relay_settings(const std::string& path);

}  // namespace serindo::relay
