#pragma once

// Which addresses the program sends requests to: HTTPS anywhere, plain HTTP
// only to this machine (the local stand-ins for the token and Vision services
// that the emulator variables name). A key file or a variable that names any
// other address, or another scheme (file:, ftp:, ...), is refused before a
// request is made.
//
// Threads: any thread; no state.

#include <optional>
#include <string>
#include <string_view>

namespace serindo::cloud {

enum class Transport { https, loopback_http };

// The transport of a usable request address, or the reason it is not usable
// (one line, without the address itself). Usable: "https://host[:port][/...]"
// with a host name or address, or "http://" with a loopback host (localhost,
// 127.x.y.z, [::1]). User names and passwords in the address are refused (an
// '@' anywhere before the query).
struct EndpointCheck {
  std::optional<Transport> transport;
  std::string problem;  // empty when usable
  std::string host;     // the host (and port) of a usable address
};
EndpointCheck check_endpoint(std::string_view url);

// The address as messages and log lines show it: its user information (a
// user name, a password, or a token in the user name's place) replaced by
// "***". Any text; nothing else changes.
std::string address_for_messages(std::string_view url);

// True for "localhost", a dotted IPv4 address 127.x.y.z and "[::1]" / "::1".
bool is_loopback_host(std::string_view host);

}  // namespace serindo::cloud
