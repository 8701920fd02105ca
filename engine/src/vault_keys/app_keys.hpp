#pragma once
// The application key material in use: the pepper, assembled afresh for every derivation,
// and the application RSA-2048 key pair, built once per run and then shared read-only.

#include "common/result.hpp"
#include "common/secret.hpp"

#include <openssl/evp.h>

namespace gwpp::vault_keys {

inline constexpr const char* unable_public_key = "Unable to load app public key";
inline constexpr const char* unable_private_key = "Unable to load app private key";
inline constexpr const char* unable_pepper = "Unable to load vault pepper";
inline constexpr const char* not_one_pair =
    "The application key material does not hold one RSA-2048 key pair.";
inline constexpr std::size_t pepper_bytes = 32;

// 32 bytes; the caller's buffer wipes them.
Result<SecretBytes> vault_pepper();

// Kept until the engine exits; never null on success.
Result<EVP_PKEY*> app_public_key();
Result<EVP_PKEY*> app_private_key();

} // namespace gwpp::vault_keys
