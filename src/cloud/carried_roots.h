#pragma once

// The root certificates the Windows program carries: Google's published
// roots (GTS Root R1, R2, R3, R4 and GlobalSign Root CA, which cross-signs GTS
// Root R1), copied at build time from Debian's ca-certificates package. Windows
// adds a root to its store only when something builds a chain through it, and
// listing the store never does, so on a fresh PC these may be missing from
// the system's stores; the program trusts them beside the system's roots.
//
// The definition is generated at build time (cmake/embed-root-certificates.cmake)
// into a library of its own, serindo_carried_roots.
//
// Threads: any thread; constant data.

#include <string_view>

namespace serindo::cloud {

// The carried roots as PEM blocks, LF line ends.
std::string_view carried_roots_pem();

}  // namespace serindo::cloud
