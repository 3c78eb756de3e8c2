/*
 * Turns the relay file into RelaySettings in three steps, each handing its result to the next: the
 * file is read with a size limit, its JSON is searched for "relay", and that address is checked
 * and split into host and port. The source text travels along so that a refusal can name where the
 * address came from. Errors of the JSON helpers are rethrown as RelaySettingsError, so callers
 * have one type to catch, and only a file that does not exist gives an empty result.
 */
#include "relay/client/relay_settings.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/utf8_path.h"
#include "cloud/endpoint.h"
#include "shared/bounded_json.h"

namespace serindo::relay {
namespace {

[[noreturn]] void fail(std::string_view source, const std::string& what) {
  throw RelaySettingsError(std::string(source) + ": " + what);
}

}  // namespace

RelaySettings relay_settings_of_url(std::string_view url, std::string_view source) {
  const std::string shown = cloud::address_for_messages(url);
  const cloud::EndpointCheck check = cloud::check_endpoint(url);
  // fail never returns, so the code below may dereference check.transport.
  if (!check.transport) fail(source, "\"relay\" is " + check.problem + ": \"" + shown + "\"");
  RelaySettings settings;
  settings.url = std::string(url);
  settings.tls = *check.transport == cloud::Transport::https;

  // scheme://authority[/]: the relay is the whole server, so nothing may follow.
  std::string_view rest = url.substr(url.find("://") + 3);
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (end != std::string_view::npos && rest.substr(end) != "/")
    fail(source, "\"relay\" must be the server's address alone, without a path or query: \"" + shown + "\"");
  if (authority.empty()) fail(source, "\"relay\" names no host: \"" + shown + "\"");

  // The host, and the port unless the scheme's own.
  std::string_view host = authority;
  std::string_view port;
  // An IPv6 host has colons of its own, so only a colon after the closing bracket starts a port.
  // "[::1]:8080" has its bracket at 4 and last colon at 5, giving host "[::1]" and port "8080"; in
  // "[::1]" the last colon is at 2, so there is no port.
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) fail(source, "\"relay\" names no host: \"" + shown + "\"");
  if (!port.empty()) {
    int number = 0;
    for (char c : port) {
      // Testing the number before each further digit keeps it at 655359 or less, so a long run of
      // digits cannot overflow the int.
      if (c < '0' || c > '9' || number > 65535) fail(source, "\"relay\" has no valid port: \"" + shown + "\"");
      number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 65535) fail(source, "\"relay\" has no valid port: \"" + shown + "\"");
  } else if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    // A colon with nothing after it, as in "host:", is refused rather than given the default port.
    fail(source, "\"relay\" has no valid port: \"" + shown + "\"");
  }
  settings.host = std::string(host);
  settings.target = settings.host + ":" + (port.empty() ? std::string(settings.tls ? "443" : "80") : std::string(port));
  return settings;
}

RelaySettings parse_relay_settings(std::string_view text, std::string_view source) {
  nlohmann::json j;
  try {
    j = parse_bounded_json<nlohmann::json>(text, source);
  } catch (const JsonReadError& e) {
    throw RelaySettingsError(e.what());
  }
  if (!j.is_object()) fail(source, "is not a JSON object such as {\"relay\": \"https://...\"}");
  const auto it = j.find("relay");
  if (it == j.end()) fail(source, "missing field \"relay\"");
  // The kind is tested first because get_ref throws the JSON library's own exception for a value
  // that is not a text.
  if (!it->is_string() || it->get_ref<const std::string&>().empty())
    fail(source, "field \"relay\" must be a non-empty text");
  return relay_settings_of_url(it->get_ref<const std::string&>(), source);
}

std::optional<RelaySettings> read_relay_settings(const std::string& path) {
  const std::string source = "relay file \"" + path + "\"";
  std::error_code ec;
  // No entry at all: direct mode. A link that leads nowhere is a fault.
  const auto status = std::filesystem::symlink_status(utf8_path(path), ec);
  // Only not_found means direct mode. Another failure, such as a denied lookup, goes on to the
  // read below, so that it is not mistaken for an absent file.
  if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
  try {
    return parse_relay_settings(read_bounded_file(utf8_path(path), kMaxRelaySettingsBytes, source), source);
  } catch (const JsonReadError& e) {
    throw RelaySettingsError(e.what());
  }
}

}  // namespace serindo::relay
