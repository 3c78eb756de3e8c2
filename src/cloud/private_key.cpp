#include "cloud/private_key.h"

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <climits>

namespace serindo::cloud {

PrivateKey read_rsa_private_key(const std::string& pem) {
  if (pem.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return nullptr;
  // No passphrase callback: an encrypted key is refused rather than prompted for.
  PrivateKey key(PEM_read_bio_PrivateKey(
      bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr));
  if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) return nullptr;
  return key;
}

}  // namespace serindo::cloud
