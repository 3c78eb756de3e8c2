// The PEM bundle of root certificates that the TLS libraries get: which
// entries count as certificates, and whether the bundle reads back in
// OpenSSL's loop (the one gRPC runs over its roots) as exactly the usable
// certificates, once each; and PEM read back into DER.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "base/pem_bundle.h"

namespace serindo {
namespace {

// A fresh self-signed certificate, DER-encoded.
std::string make_certificate(const char* common_name) {
  // An empty string stands for any failure checked here, so callers assert that the result is not
  // empty before using it.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) return {};
  // X.509 versions count from zero, so 2 means version 3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key.get());
  // The name still belongs to the certificate and must not be freed here. Setting it as the issuer
  // as well makes the certificate self-signed.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  // Signing comes last because the signature covers the fields set above.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return {};
  // Starting from null makes i2d_X509 allocate the buffer, which is freed once its bytes are
  // copied into out.
  unsigned char* der = nullptr;
  int size = i2d_X509(cert.get(), &der);
  if (size <= 0) return {};
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
  OPENSSL_free(der);
  return out;
}

// Every certificate OpenSSL reads from the bundle, in order, DER-encoded,
// until the first block it cannot read (as gRPC's loop stops there).
std::vector<std::string> read_back(const std::string& pem) {
  std::vector<std::string> out;
  // The BIO reads the caller's text in place without copying it, so pem has to outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  // Null also marks the ordinary end of the text, so the caller learns of a bad block only from
  // certificates missing in the result. Each certificate returned is owned here and freed in the
  // loop.
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    unsigned char* der = nullptr;
    int size = i2d_X509(cert, &der);
    out.emplace_back(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    X509_free(cert);
  }
  return out;
}

// Takes ints because a value such as 0x80 in braces would be a narrowing error where char is
// signed. Zero bytes are kept, as each value is appended on its own.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(PemBundle, TheBundleReadsBackAsEachUsableCertificateOnceWhateverLiesAmongThem) {
  const std::string a = make_certificate("root a"), b = make_certificate("root b");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  std::string damaged = a;
  // The outer length still announces the full size, so half the bytes cannot pass as a
  // certificate.
  damaged.resize(a.size() / 2);

  PemBundle roots;
  // Only the first a is new. The damaged half, the empty entry and the four bytes that start with
  // tag 0x04 make three unreadable, and the second a is the first repeat; the a in the next call
  // is the second.
  EXPECT_EQ(roots.add({a, damaged, "", a, bytes({0x04, 0x02, 0x30, 0x00})}), 1u);
  // A later call (the carried roots after the system's) repeats nothing either.
  EXPECT_EQ(roots.add({b, a}), 1u);
  EXPECT_EQ(roots.count(), 2u);
  EXPECT_EQ(roots.unreadable(), 3u);
  EXPECT_EQ(roots.repeated(), 2u);
  EXPECT_EQ(read_back(roots.pem()), (std::vector<std::string>{a, b}));
  EXPECT_EQ(read_pem_certificates(roots.pem()), (std::vector<std::string>{a, b}));
  EXPECT_EQ(roots.pem().find('\r'), std::string::npos);
  // The distance from start to end leaves out the newline, so a full line measures exactly 64.
  for (std::size_t start = 0, end; (end = roots.pem().find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 64u) << "a PEM line longer than 64 characters";
}

TEST(PemBundle, NoCertificatesGiveAnEmptyBundle) {
  PemBundle roots;
  EXPECT_EQ(roots.add({}), 0u);
  EXPECT_EQ(roots.count(), 0u);
  EXPECT_EQ(roots.unreadable(), 0u);
  EXPECT_EQ(roots.pem(), "");
}

TEST(PemBundle, TheOutlineOfADerCertificate) {
  const std::string real = make_certificate("outline");
  // DER writes lengths up to 127 in one byte; beyond that, a first byte gives the number of length
  // bytes that follow.
  ASSERT_GT(real.size(), 128u);  // its length takes the long form
  // Only the outline is judged: 30 02 30 00 is a SEQUENCE of two bytes holding an empty SEQUENCE,
  // and it passes without being a real certificate. The five-byte length has the value 2, which
  // matches the two bytes after it, so it is refused for its form alone. In the cut-off case 0x82
  // announces two length bytes and one follows.
  struct Case {
    const char* what;
    std::string der;
    bool certificate;
  } cases[] = {
      {"a real certificate", real, true},
      {"the smallest outline", bytes({0x30, 0x02, 0x30, 0x00}), true},
      {"empty", "", false},
      {"one byte short", real.substr(0, real.size() - 1), false},
      {"a byte after it", real + '\0', false},
      {"not a SEQUENCE", bytes({0x31, 0x02, 0x30, 0x00}), false},
      {"a SEQUENCE of an INTEGER", bytes({0x30, 0x03, 0x02, 0x01, 0x00}), false},
      {"an inner length past the end", bytes({0x30, 0x02, 0x30, 0x05}), false},
      {"BER's indefinite length", bytes({0x30, 0x80, 0x30, 0x00, 0x00, 0x00}), false},
      {"a length of five bytes", bytes({0x30, 0x85, 0, 0, 0, 0, 2, 0x30, 0x00}), false},
      {"a long length cut off", bytes({0x30, 0x82, 0x01}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_der_certificate(c.der), c.certificate) << c.what;
}

TEST(PemBundle, PemPadsTheLastGroupAndBreaksLinesAt64) {
  std::string full_line, next_line = "QQ==\n";
  // Three bytes "AAA" encode to "QUFB", so 48 bytes fill one line of 16 x 4 = 64 characters. The
  // 49th byte goes to a new line as "QQ==".
  for (int i = 0; i < 16; ++i) full_line += "QUFB";
  full_line += "\n";
  struct Case {
    std::string der;
    std::string body;
  } cases[] = {{"", ""},
               {"M", "TQ==\n"},
               {"Ma", "TWE=\n"},
               {"Man", "TWFu\n"},
               {std::string(48, 'A'), full_line},
               {std::string(49, 'A'), full_line + next_line}};
  const std::string head = "-----BEGIN CERTIFICATE-----\n", tail = "-----END CERTIFICATE-----\n";
  // The encoder wraps whatever bytes it gets, certificate or not; empty input gives the two marker
  // lines with nothing between them.
  for (const auto& c : cases) EXPECT_EQ(pem_certificate(c.der), head + c.body + tail) << c.der.size() << " bytes";
}

}  // namespace
}  // namespace serindo

namespace serindo {
namespace {

TEST(PemBundle, ReadingPemGivesEachBlocksDerOrNothingForABrokenBlock) {
  const std::string head = "-----BEGIN CERTIFICATE-----", tail = "-----END CERTIFICATE-----";
  struct Case {
    const char* what;
    std::string pem;
    // An empty list means that the text holds no block, while nullopt means that a block was
    // broken. The lines of a body are decoded as one run, so "TWFu" and "TWE=" give "ManMa", but
    // padding followed by more data, as in "TQ==TWFu", is refused.
    std::optional<std::vector<std::string>> der;
  } cases[] = {
      {"no block", "nothing here\n", std::vector<std::string>{}},
      {"two blocks, text around them", "# a\n" + head + "\nTWFu\n" + tail + "\nb\n" + head + "\nTQ==\n" + tail + "\n",
       std::vector<std::string>{"Man", "M"}},
      {"CRLF line ends", head + "\r\nTWFu\r\nTWE=\r\n" + tail + "\r\n", std::vector<std::string>{"ManMa"}},
      {"a block without its end", head + "\nTWFu\n", std::nullopt},
      {"a body that is not base64", head + "\nTW*u\n" + tail + "\n", std::nullopt},
      {"misplaced padding", head + "\nTQ==TWFu\n" + tail + "\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_pem_certificates(c.pem), c.der) << c.what;
}

}  // namespace
}  // namespace serindo
