// The roots the Windows program trusts: the carried set is Google's five
// published roots, readable as the TLS libraries read them, and combined with
// the system's roots each root is trusted once, the system's kept.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "base/pem_bundle.h"
#include "cloud/carried_roots.h"
#include "cloud/trusted_roots.h"

namespace serindo::cloud {
namespace {

struct Root {
  std::string common_name;
  bool self_signed_ca = false;
  bool valid_now = false;
};

// Every certificate OpenSSL reads from the PEM text, in order.
std::vector<Root> read_roots(std::string_view pem) {
  std::vector<Root> out;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    Root root;
    char name[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, name, sizeof name);
    root.common_name = name;
    root.self_signed_ca = X509_check_ca(cert) == 1 && X509_check_issued(cert, cert) == X509_V_OK;
    root.valid_now =
        X509_cmp_current_time(X509_get0_notBefore(cert)) < 0 && X509_cmp_current_time(X509_get0_notAfter(cert)) > 0;
    out.push_back(root);
    X509_free(cert);
  }
  return out;
}

TEST(CarriedRoots, AreGooglesFivePublishedRootsValidNow) {
  const std::vector<Root> roots = read_roots(carried_roots_pem());
  std::vector<std::string> names;
  for (const auto& r : roots) {
    names.push_back(r.common_name);
    EXPECT_TRUE(r.self_signed_ca) << r.common_name;
    EXPECT_TRUE(r.valid_now) << r.common_name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"GTS Root R1", "GTS Root R2", "GTS Root R3", "GTS Root R4",
                                             "GlobalSign Root CA"}));
  // The program's own reader sees the same five.
  const auto der = read_pem_certificates(carried_roots_pem());
  ASSERT_TRUE(der);
  EXPECT_EQ(der->size(), 5u);
}

TEST(TrustedRoots, TheSystemsRootsAndTheCarriedOnesEachOnceTheSystemsFirst) {
  const auto carried = read_pem_certificates(carried_roots_pem());
  ASSERT_TRUE(carried && carried->size() == 5);
  platform::RootCertificates system;
  system.from_system = true;
  // GTS Root R2 is already in the system's stores, in both of them.
  system.der = {(*carried)[1], (*carried)[1]};
  system.read = 5;
  system.not_for_servers = 3;

  TrustedRoots roots = combine_roots(system, carried_roots_pem());
  EXPECT_TRUE(roots.configured);
  EXPECT_EQ(roots.system, 1u);
  EXPECT_EQ(roots.carried, 4u);
  EXPECT_EQ(roots.carried_held, 1u);
  const auto trusted = read_pem_certificates(roots.pem);
  ASSERT_TRUE(trusted);
  EXPECT_EQ(*trusted,
            (std::vector<std::string>{(*carried)[1], (*carried)[0], (*carried)[2], (*carried)[3], (*carried)[4]}));
}

TEST(TrustedRoots, AnUnreadableCarriedSetLeavesTheSystemsRoots) {
  const auto carried = read_pem_certificates(carried_roots_pem());
  ASSERT_TRUE(carried);
  platform::RootCertificates system;
  system.from_system = true;
  system.der = {(*carried)[0]};
  TrustedRoots roots = combine_roots(system, "-----BEGIN CERTIFICATE-----\nnot base64\n");
  EXPECT_EQ(roots.system, 1u);
  EXPECT_EQ(roots.carried, 0u);
  EXPECT_EQ(read_pem_certificates(roots.pem), (std::vector<std::string>{(*carried)[0]}));
}

TEST(TrustedRoots, LinuxLeavesTheTlsLibrariesTheirOwnRoots) {
#ifndef _WIN32
  EXPECT_FALSE(trusted_roots().configured);
  EXPECT_EQ(trusted_roots().pem, "");
#endif
}

}  // namespace
}  // namespace serindo::cloud
