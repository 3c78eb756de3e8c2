#pragma once

// The root certificates the operating system trusts, for a TLS library that
// cannot read them itself. gRPC and libcurl read the usual roots of Linux on
// their own; on Windows they have none, so the program hands them those of
// Windows' Root stores (base/pem_bundle.h makes the bundle).
//
// Threads: any thread; no state (every call reads the stores again).

#include <cstddef>
#include <string>
#include <vector>

namespace serindo::platform {

struct RootCertificates {
  // False where the TLS library's own roots serve (Linux): nothing was read.
  bool from_system = false;
  // The DER encoding of every usable root, in the stores' order; a root that
  // two stores hold comes twice.
  std::vector<std::string> der;
  // Store entries looked at (a root in two stores counts twice).
  std::size_t read = 0;
  // Entries that are not an X.509 certificate: left out.
  std::size_t unreadable = 0;
  // Entries the system does not trust for TLS servers now (expired, not yet
  // valid, or limited to other purposes): left out.
  std::size_t not_for_servers = 0;
  // Why a store could not be read (empty when every store was read).
  std::string problem;
};

// The usable roots of the system's stores. Never throws: a store that cannot
// be opened is named in `problem`.
RootCertificates system_root_certificates();

}  // namespace serindo::platform
