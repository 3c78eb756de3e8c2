// libFuzzer target for the PEM bundle of root certificates: any bytes as a
// store entry. An entry is either left out as unreadable or becomes exactly
// one PEM block (however often it is given) whose base64 decodes back to the
// entry; and the bundle's PEM reads back as exactly that entry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/pem_bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string der(reinterpret_cast<const char*>(data), size);
  serindo::PemBundle roots;
  roots.add({der, der});
  const std::string& pem = roots.pem();
  if (!serindo::looks_like_der_certificate(der)) {
    if (roots.count() != 0 || roots.unreadable() != 2 || !pem.empty()) std::abort();
    return 0;
  }
  if (roots.count() != 1 || roots.unreadable() != 0 || roots.repeated() != 1) std::abort();
  const std::string head = "-----BEGIN CERTIFICATE-----\n", tail = "-----END CERTIFICATE-----\n";
  if (pem.compare(0, head.size(), head) != 0 || pem.size() < head.size() + tail.size() ||
      pem.compare(pem.size() - tail.size(), tail.size(), tail) != 0)
    std::abort();
  std::string base64;
  for (char c : pem.substr(head.size(), pem.size() - head.size() - tail.size()))
    if (c != '\n') base64 += c;
  const auto decoded = serindo::base64_decode(base64);
  if (!decoded || std::string(decoded->begin(), decoded->end()) != der) std::abort();
  if (serindo::read_pem_certificates(pem) != std::vector<std::string>{der}) std::abort();
  return 0;
}
