// What both backends share of the system's root certificates: the outline
// check of a DER certificate, PEM encoding and the set of roots.
#include "platform/root_certificates.h"

#include <cstdint>
#include <optional>
#include <set>

namespace serindo::platform {
namespace {

struct Element {
  std::size_t content_start = 0;
  std::size_t content_size = 0;
};

// The SEQUENCE (tag 0x30) at `at` within the first `end` bytes, with a
// definite length of at most four length bytes that fits before `end`.
std::optional<Element> sequence_at(const std::string& der, std::size_t at, std::size_t end) {
  if (end > der.size() || at + 2 > end) return std::nullopt;
  if (static_cast<unsigned char>(der[at]) != 0x30) return std::nullopt;
  const unsigned char first = static_cast<unsigned char>(der[at + 1]);
  std::size_t pos = at + 2;
  std::uint64_t length = 0;
  if (first < 0x80) {
    length = first;
  } else {
    const std::size_t bytes = first & 0x7f;
    // 0x80 is BER's indefinite length; more than four bytes is no certificate.
    if (bytes == 0 || bytes > 4 || pos + bytes > end) return std::nullopt;
    for (std::size_t i = 0; i < bytes; ++i) length = (length << 8) | static_cast<unsigned char>(der[pos + i]);
    pos += bytes;
  }
  if (length > end - pos) return std::nullopt;
  return Element{pos, static_cast<std::size_t>(length)};
}

}  // namespace

bool looks_like_der_certificate(const std::string& der) {
  auto outer = sequence_at(der, 0, der.size());
  if (!outer || outer->content_start + outer->content_size != der.size()) return false;
  // The certificate's first field, tbsCertificate, is itself a SEQUENCE.
  return sequence_at(der, outer->content_start, der.size()).has_value();
}

std::string pem_certificate(const std::string& der) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  base64.reserve((der.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < der.size(); i += 3) {
    const std::size_t left = der.size() - i;
    std::uint32_t group = static_cast<unsigned char>(der[i]) << 16;
    if (left > 1) group |= static_cast<unsigned char>(der[i + 1]) << 8;
    if (left > 2) group |= static_cast<unsigned char>(der[i + 2]);
    base64 += kAlphabet[(group >> 18) & 0x3f];
    base64 += kAlphabet[(group >> 12) & 0x3f];
    base64 += left > 1 ? kAlphabet[(group >> 6) & 0x3f] : '=';
    base64 += left > 2 ? kAlphabet[group & 0x3f] : '=';
  }
  std::string pem = "-----BEGIN CERTIFICATE-----\n";
  for (std::size_t i = 0; i < base64.size(); i += 64) {
    pem += base64.substr(i, 64);
    pem += '\n';
  }
  pem += "-----END CERTIFICATE-----\n";
  return pem;
}

void add_der_certificates(RootCertificates& roots, const std::vector<std::string>& der_certificates) {
  std::set<std::string> seen;
  for (const auto& der : der_certificates) {
    if (!looks_like_der_certificate(der)) {
      ++roots.unreadable;
      continue;
    }
    if (!seen.insert(der).second) continue;
    roots.pem += pem_certificate(der);
    ++roots.count;
  }
}

}  // namespace serindo::platform
