#pragma once

// The roots the program's TLS connections trust where the TLS library has no
// roots of its own (Windows): the system's usable roots and the carried ones
// (cloud/carried_roots.h), each once. On Linux gRPC and libcurl read the
// system's bundle themselves, which holds the carried roots already.
//
// Threads: any thread; no state (every call reads the system's stores again).

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/root_certificates.h"

namespace serindo::cloud {

struct TrustedRoots {
  // False where the TLS library's own roots serve (Linux): `pem` is empty.
  bool configured = false;
  // One PEM block per root, the system's first.
  std::string pem;
  std::size_t system = 0;        // distinct usable roots of the system's stores
  std::size_t carried = 0;       // carried roots the system's stores did not hold
  std::size_t carried_held = 0;  // carried roots the system's stores held already
};

// The system's roots (as platform::system_root_certificates reads them) and
// the carried PEM bundle, combined; logs what was left out and why, counts
// only.
TrustedRoots combine_roots(const platform::RootCertificates& system, std::string_view carried_pem);

// What the store's TLS channel trusts: combine_roots of the system's stores
// and carried_roots_pem() on Windows; not configured on Linux.
TrustedRoots trusted_roots();

}  // namespace serindo::cloud
