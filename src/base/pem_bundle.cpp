/*
 * Checks, encodes, decodes and gathers DER certificates held as raw byte strings. PemBundle::add
 * passes each entry through looks_like_der_certificate, then through the set of DER bytes already
 * held, and only then appends the block from pem_certificate. read_pem_certificates goes the other
 * way, from PEM to DER, and applies no DER check of its own; that is left to add.
 */
#include "base/pem_bundle.h"

#include <cstdint>

#include "base/base64.h"

namespace serindo {
namespace {

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

struct Element {
  std::size_t content_start = 0;
  std::size_t content_size = 0;
};

// The SEQUENCE (tag 0x30) at `at` within the first `end` bytes, with a
// definite length of at most four length bytes that fits before `end`.
std::optional<Element> sequence_at(std::string_view der, std::size_t at, std::size_t end) {
  if (end > der.size() || at + 2 > end) return std::nullopt;
  if (static_cast<unsigned char>(der[at]) != 0x30) return std::nullopt;
  const unsigned char first = static_cast<unsigned char>(der[at + 1]);
  std::size_t pos = at + 2;
  std::uint64_t length = 0;
  if (first < 0x80) {
    length = first;
  } else {
    // Long form: the low seven bits count the length bytes that follow, most significant first.
    // For 30 82 01 0A, bytes is 2, length becomes 0x010A = 266 and the content starts at offset 4.
    const std::size_t bytes = first & 0x7f;
    // 0x80 is BER's indefinite length; more than four bytes is no certificate.
    if (bytes == 0 || bytes > 4 || pos + bytes > end) return std::nullopt;
    for (std::size_t i = 0; i < bytes; ++i) length = (length << 8) | static_cast<unsigned char>(der[pos + i]);
    pos += bytes;
  }
  // pos is at most end here, so the subtraction cannot wrap; adding length to pos instead would
  // need an overflow check where size_t has 32 bits.
  if (length > end - pos) return std::nullopt;
  return Element{pos, static_cast<std::size_t>(length)};
}

}  // namespace

bool looks_like_der_certificate(std::string_view der) {
  auto outer = sequence_at(der, 0, der.size());
  if (!outer || outer->content_start + outer->content_size != der.size()) return false;
  // The certificate's first field, tbsCertificate, is itself a SEQUENCE.
  return sequence_at(der, outer->content_start, der.size()).has_value();
}

std::string pem_certificate(std::string_view der) {
  const std::string base64 = base64_encode(der);
  std::string pem;
  // One line end per 64 characters, plus room for both marker lines (54 bytes with their line
  // ends) and the end of a shorter last line.
  pem.reserve(base64.size() + base64.size() / 64 + 64);
  pem.append(kBegin).push_back('\n');
  for (std::size_t i = 0; i < base64.size(); i += 64) {
    pem.append(base64, i, 64);
    pem += '\n';
  }
  pem.append(kEnd).push_back('\n');
  return pem;
}

std::optional<std::vector<std::string>> read_pem_certificates(std::string_view pem) {
  std::vector<std::string> out;
  for (std::size_t at = pem.find(kBegin); at != std::string_view::npos; at = pem.find(kBegin, at)) {
    const std::size_t body_start = at + kBegin.size();
    const std::size_t end = pem.find(kEnd, body_start);
    if (end == std::string_view::npos) return std::nullopt;
    std::string base64;
    for (char c : pem.substr(body_start, end - body_start))
      if (c != '\n' && c != '\r' && c != ' ' && c != '\t') base64 += c;
    auto der = base64_decode(base64);
    if (!der) return std::nullopt;
    out.emplace_back(der->begin(), der->end());
    // The next search starts after this END line; a text with no block at all gives an empty list,
    // not an absent one.
    at = end + kEnd.size();
  }
  return out;
}

std::size_t PemBundle::add(const std::vector<std::string>& der_certificates) {
  std::size_t added = 0;
  for (const auto& der : der_certificates) {
    if (!looks_like_der_certificate(der)) {
      ++unreadable_;
      continue;
    }
    // Identity is the exact DER bytes. Malformed entries never reach the set, so count() equals
    // the number of PEM blocks.
    if (!seen_.insert(der).second) {
      ++repeated_;
      continue;
    }
    pem_ += pem_certificate(der);
    ++added;
  }
  return added;
}

}  // namespace serindo
