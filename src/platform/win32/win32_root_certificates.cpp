// The system's root certificates on Windows: the Root stores of the current
// user and of the machine, as Windows itself would judge them for a TLS
// server's chain.
#include "platform/root_certificates.h"

#include <windows.h>
// After <windows.h>, whose types it uses.
#include <wincrypt.h>

#include <vector>

namespace serindo::platform {
namespace {

// Whether Windows would accept the root for a TLS server today: inside its
// validity period, and not limited (by the store's usage property) to
// purposes other than server authentication.
bool trusted_for_servers(PCCERT_CONTEXT cert) {
  if (CertVerifyTimeValidity(nullptr, cert->pCertInfo) != 0) return false;
  DWORD size = 0;
  if (!CertGetEnhancedKeyUsage(cert, CERT_FIND_PROP_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size))
    return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);  // no usage property: every purpose
  std::vector<BYTE> buffer(size);
  auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
  SetLastError(0);
  if (!CertGetEnhancedKeyUsage(cert, CERT_FIND_PROP_ONLY_ENHKEY_USAGE_FLAG, usage, &size)) return false;
  // None listed: every purpose when Windows says "not found", none otherwise.
  if (usage->cUsageIdentifier == 0) return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
  for (DWORD i = 0; i < usage->cUsageIdentifier; ++i)
    if (std::string(usage->rgpszUsageIdentifier[i]) == szOID_PKIX_KP_SERVER_AUTH) return true;
  return false;
}

// Reads one Root store into `roots.der`; a store that cannot be opened is noted in
// `roots.problem`.
void read_store(DWORD location, const char* whose, RootCertificates& roots) {
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                   location | CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG, L"ROOT");
  if (!store) {
    if (!roots.problem.empty()) roots.problem += "; ";
    roots.problem += std::string("the Root store of ") + whose + " could not be opened (error " +
                     std::to_string(GetLastError()) + ")";
    return;
  }
  for (PCCERT_CONTEXT cert = nullptr; (cert = CertEnumCertificatesInStore(store, cert)) != nullptr;) {
    ++roots.read;
    if (!(cert->dwCertEncodingType & X509_ASN_ENCODING) || !cert->pbCertEncoded || cert->cbCertEncoded == 0 ||
        !cert->pCertInfo) {
      ++roots.unreadable;
      continue;
    }
    if (!trusted_for_servers(cert)) {
      ++roots.not_for_servers;
      continue;
    }
    roots.der.emplace_back(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded);
  }
  CertCloseStore(store, 0);
}

}  // namespace

RootCertificates system_root_certificates() {
  RootCertificates roots;
  roots.from_system = true;
  read_store(CERT_SYSTEM_STORE_CURRENT_USER, "the current user", roots);
  read_store(CERT_SYSTEM_STORE_LOCAL_MACHINE, "the machine", roots);
  return roots;
}

}  // namespace serindo::platform
