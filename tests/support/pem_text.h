#pragma once

// PEM armour put together at run time, for tests of what must never reach a
// message: the tree holds no key's text, and a test still sends what a
// service echoing a key would send.

#include <string>
#include <string_view>

namespace serindo::testsupport {

// "-----BEGIN <label>-----" or "-----END <label>-----".
inline std::string pem_armor(std::string_view edge, std::string_view label) {
  const std::string dashes(5, '-');
  return dashes + std::string(edge) + " " + std::string(label) + dashes;
}

// "PRIVATE KEY", or "<kind> PRIVATE KEY" ("RSA").
inline std::string private_key_label(std::string_view kind = {}) {
  std::string label = kind.empty() ? std::string() : std::string(kind) + " ";
  return label.append("PRIVATE").append(" KEY");
}

inline std::string private_key_begin(std::string_view kind = {}) { return pem_armor("BEGIN", private_key_label(kind)); }
inline std::string private_key_end(std::string_view kind = {}) { return pem_armor("END", private_key_label(kind)); }

// A key's outline around `body` (no key at all: any text serves).
inline std::string fake_private_key(std::string_view body, std::string_view kind = {}) {
  return private_key_begin(kind) + "\n" + std::string(body) + "\n" + private_key_end(kind);
}

}  // namespace serindo::testsupport
