#pragma once

// PEM bundles of root certificates for a TLS library: the outline check of a
// DER-encoded certificate, PEM encoding and reading, and a bundle that holds
// each certificate once, whichever source it came from (the system's stores,
// the roots the program carries).
//
// Threads: any thread; plain values and functions without state.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace serindo {

// True when `der` is one complete DER SEQUENCE holding a SEQUENCE first (the
// outline of an X.509 certificate), with nothing after it.
bool looks_like_der_certificate(std::string_view der);

// The PEM block of one DER certificate: base64 in lines of 64, LF line ends.
std::string pem_certificate(std::string_view der);

// The DER contents of every "CERTIFICATE" block of a PEM text, in order
// (text outside the blocks is ignored; CRLF line ends are read too). Absent
// when a block is not closed or its body is not base64.
std::optional<std::vector<std::string>> read_pem_certificates(std::string_view pem);

class PemBundle {
 public:
  // Adds the DER-encoded certificates: each once, however often and from
  // however many calls it comes, and only when it is one well-formed DER
  // structure (a certificate envelope, so one damaged entry cannot cut off
  // the PEM blocks after it). Returns how many were new.
  std::size_t add(const std::vector<std::string>& der_certificates);

  // One PEM block per certificate, in the order they were first added.
  const std::string& pem() const { return pem_; }
  std::size_t count() const { return seen_.size(); }
  // Entries left out as not a DER certificate.
  std::size_t unreadable() const { return unreadable_; }
  // Entries left out because the bundle held them already.
  std::size_t repeated() const { return repeated_; }

 private:
  std::string pem_;
  std::set<std::string, std::less<>> seen_;
  std::size_t unreadable_ = 0;
  std::size_t repeated_ = 0;
};

}  // namespace serindo
