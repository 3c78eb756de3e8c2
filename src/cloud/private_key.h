#pragma once

// The one reader of a service account's PEM private key (OpenSSL), for the
// key file's check and for signing.
//
// Threads: any thread; no state.

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace serindo::cloud {

struct PrivateKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PrivateKey = std::unique_ptr<EVP_PKEY, PrivateKeyFree>;

// The RSA private key of a PEM text; null when the text holds none (an
// encrypted key included: no passphrase is ever asked for) or holds a key of
// another kind. Never names the key material anywhere.
PrivateKey read_rsa_private_key(const std::string& pem);

}  // namespace serindo::cloud
