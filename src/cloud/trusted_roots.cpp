/*
 * Merges the system's root certificates with the carried PEM bundle into one PEM text and logs
 * what was left out. trusted_roots reads the system's stores and passes them to combine_roots,
 * where a single PemBundle takes both sets in turn. A carried bundle that is empty or cannot be
 * read costs only its own roots: an error is logged and the system's still go through.
 */
#include "cloud/trusted_roots.h"

#include "base/logging.h"
#include "base/pem_bundle.h"
#include "cloud/carried_roots.h"

namespace serindo::cloud {

TrustedRoots combine_roots(const platform::RootCertificates& system, std::string_view carried_pem) {
  TrustedRoots roots;
  roots.configured = true;
  PemBundle bundle;
  // Goes in before the carried roots, so that the second add counts only those the system did not
  // supply.
  roots.system = bundle.add(system.der);
  const auto carried = read_pem_certificates(carried_pem);
  if (!carried || carried->empty()) {
    LOG_ERROR("the program's own root certificates cannot be read: only the system's are trusted");
  } else {
    roots.carried = bundle.add(*carried);
    // With 10 carried roots of which 7 were new to the bundle, carried is 7 and carried_held is 3.
    roots.carried_held = carried->size() - roots.carried;
  }
  roots.pem = bundle.pem();

  if (!system.problem.empty()) LOG_ERROR("system root certificates: {}", system.problem);
  const std::size_t unreadable = system.unreadable + bundle.unreadable();
  if (unreadable > 0)
    LOG_ERROR("system root certificates: {} entries are not readable certificates and were left out", unreadable);
  if (roots.system == 0)
    LOG_ERROR(
        "the system's certificate stores hold no root certificate usable for TLS servers ({} left out as expired or "
        "meant for other purposes): only the program's own roots are trusted",
        system.not_for_servers);
  LOG_DEBUG(
      "root certificates: {} of the system's stores ({} entries read, {} left out as expired or meant for other "
      "purposes), {} of the program's own ({} of them also in the system's stores)",
      roots.system, system.read, system.not_for_servers, roots.carried + roots.carried_held, roots.carried_held);
  return roots;
}

TrustedRoots trusted_roots() {
  const platform::RootCertificates system = platform::system_root_certificates();
  if (!system.from_system) return {};
  return combine_roots(system, carried_roots_pem());
}

}  // namespace serindo::cloud
