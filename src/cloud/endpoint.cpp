#include "cloud/endpoint.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace serindo::cloud {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// The number that 1 to max_digits decimal digits write; absent for anything
// else (a sign, a space, no digit at all).
std::optional<int> small_number(std::string_view digits, std::size_t max_digits) {
  if (digits.empty() || digits.size() > max_digits) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool is_ipv4_part(std::string_view part) {
  const auto n = small_number(part, 3);
  return n && *n <= 255;
}

// A host name (letters, digits, dots, hyphens) or a bracketed IPv6 address.
bool is_host(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    return true;
  }
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  return true;
}

bool is_port(std::string_view port) {
  const auto n = small_number(port, 5);
  return n && *n >= 1 && *n <= 65535;
}

EndpointCheck refused(std::string problem) { return {std::nullopt, std::move(problem), {}}; }

}  // namespace

bool is_loopback_host(std::string_view host) {
  if (equals_ignoring_case(host, "localhost") || host == "[::1]" || host == "::1") return true;
  // 127.x.y.z, written out in full: curl would read shorter forms too, so
  // only the plain one is taken for the loopback network.
  std::string_view rest = host;
  for (int i = 0; i < 4; ++i) {
    const auto dot = rest.find('.');
    const std::string_view part = i < 3 ? rest.substr(0, dot) : rest;
    if ((i < 3 && dot == std::string_view::npos) || !is_ipv4_part(part) || (i == 0 && part != "127")) return false;
    if (i < 3) rest.remove_prefix(dot + 1);
  }
  return true;
}

EndpointCheck check_endpoint(std::string_view url) {
  Transport transport;
  if (starts_with_ignoring_case(url, "https://")) {
    transport = Transport::https;
    url.remove_prefix(8);
  } else if (starts_with_ignoring_case(url, "http://")) {
    transport = Transport::loopback_http;
    url.remove_prefix(7);
  } else {
    return refused("not an https address");
  }
  // User information, even with a '/' in its password, reaches up to an '@'.
  if (url.substr(0, url.find_first_of("?#")).find('@') != std::string_view::npos)
    return refused("an address with a user name or password");
  const std::string_view authority = url.substr(0, url.find_first_of("/?#"));
  std::string_view host = authority;
  // The port follows the last colon after the host (an IPv6 host has colons
  // of its own inside its brackets).
  if (const auto colon = authority.rfind(':');
      colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    if (!is_port(authority.substr(colon + 1))) return refused("an address with an unusable port");
    host = authority.substr(0, colon);
  }
  if (!is_host(host)) return refused("an address without a usable host");
  if (transport == Transport::loopback_http && !is_loopback_host(host))
    return refused("a plain-HTTP address of another machine (plain HTTP goes only to this machine)");
  return {transport, {}, std::string(authority)};
}

std::string address_for_messages(std::string_view url) {
  const auto scheme = url.find("://");
  const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  // The user information ends at the last '@' before the query: a password
  // may hold a '/' that a reader would take for the path's start.
  const auto at = url.substr(0, std::min(url.find_first_of("?#"), url.size())).rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(url);
  return std::string(url.substr(0, start)) + "***" + std::string(url.substr(at));
}

}  // namespace serindo::cloud
