#pragma once

// The root certificates the operating system trusts, for a TLS library that
// cannot read them itself. gRPC reads the usual roots of Linux on its own; on
// Windows it has none, so the program hands it those of Windows' Root stores.
//
// Stateless: every call reads the stores again; safe on any thread.

#include <cstddef>
#include <string>
#include <vector>

namespace serindo::platform {

struct RootCertificates {
  // False where the TLS library's own roots serve (Linux): nothing was read.
  bool from_system = false;
  // One PEM block ("-----BEGIN CERTIFICATE-----") per usable root, LF line ends.
  std::string pem;
  std::size_t count = 0;
  // Store entries (a root in two stores counts twice) that are not a
  // DER-encoded X.509 certificate: left out.
  std::size_t unreadable = 0;
  // Store entries the system does not trust for TLS servers now (expired,
  // not yet valid, or limited to other purposes): left out.
  std::size_t not_for_servers = 0;
  // Why a store could not be read (empty when every store was read).
  std::string problem;
};

// The usable roots of the system's stores. Never throws: a store that cannot
// be opened is named in `problem`.
RootCertificates system_root_certificates();

// --- shared by the backends ---

// Adds the DER-encoded certificates to `roots`: each once, however often it
// is given, and only when it is one well-formed DER structure (a certificate
// envelope, so one damaged entry cannot cut off the PEM blocks after it).
void add_der_certificates(RootCertificates& roots, const std::vector<std::string>& der_certificates);

// True when `der` is one complete DER SEQUENCE holding a SEQUENCE first (the
// outline of an X.509 certificate), with nothing after it.
bool looks_like_der_certificate(const std::string& der);

// The PEM block of one DER certificate: base64 in lines of 64, LF line ends.
std::string pem_certificate(const std::string& der);

}  // namespace serindo::platform
