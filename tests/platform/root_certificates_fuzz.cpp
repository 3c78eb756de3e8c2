// libFuzzer target for the system roots' shared code: any bytes as a store
// entry. An entry is either left out as unreadable or becomes exactly one PEM
// block (however often it is given) whose base64 decodes back to the entry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/root_certificates.h"

namespace {

std::string decode_base64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '\n' || c == '=') continue;
    auto index = alphabet.find(c);
    if (index == std::string::npos) std::abort();
    bits = (bits << 6) | static_cast<std::uint32_t>(index);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string der(reinterpret_cast<const char*>(data), size);
  serindo::platform::RootCertificates roots;
  serindo::platform::add_der_certificates(roots, {der, der});
  if (!serindo::platform::looks_like_der_certificate(der)) {
    if (roots.count != 0 || roots.unreadable != 2 || !roots.pem.empty()) std::abort();
    return 0;
  }
  if (roots.count != 1 || roots.unreadable != 0) std::abort();
  const std::string head = "-----BEGIN CERTIFICATE-----\n", tail = "-----END CERTIFICATE-----\n";
  if (roots.pem.compare(0, head.size(), head) != 0 || roots.pem.size() < head.size() + tail.size() ||
      roots.pem.compare(roots.pem.size() - tail.size(), tail.size(), tail) != 0)
    std::abort();
  if (decode_base64(roots.pem.substr(head.size(), roots.pem.size() - head.size() - tail.size())) != der) std::abort();
  return 0;
}
