#pragma once
// RSA keys as the engine reads them: strict DER, RSA only, kept in an owning pointer.

#include "common/result.hpp"
#include "common/secret.hpp"

#include <cstddef>
#include <memory>
#include <openssl/evp.h>
#include <span>
#include <string>
#include <vector>

namespace gwpp::vault_keys {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The oldest queued library error of this thread as text (or fallback), queue cleared.
std::string take_openssl_error(const char* fallback);

// A DER SubjectPublicKeyInfo of an RSA key, in its one canonical encoding and nothing after
// it. Failure: the decoder's text.
Result<PkeyPtr> rsa_public_from_spki(std::span<const unsigned char> der);

// A DER PKCS#8 PrivateKeyInfo of an RSA key, nothing after it. Failure: the decoder's text.
Result<PkeyPtr> rsa_private_from_pkcs8(std::span<const unsigned char> der);

// The SPKI DER of a key's public part.
Result<std::vector<unsigned char>> spki_der(EVP_PKEY* key);

// Bytes of the modulus.
std::size_t modulus_bytes(const EVP_PKEY* key);

} // namespace gwpp::vault_keys
