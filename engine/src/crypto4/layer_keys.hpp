#pragma once
// Keys of the three password layers: PBKDF2-HMAC-SHA512 over the secret, a zero byte and
// the pepper, then one HMAC-SHA512 per layer over its label and nonce.

#include "common/result.hpp"
#include "common/secret.hpp"
#include "crypto4/primitives.hpp"

#include <cstdint>
#include <string_view>

namespace gwpp::crypto4 {

struct LayerKeys {
    SecretBytes k1; // ChaCha20
    SecretBytes k2; // AES-256-CBC
    SecretBytes k3; // AES-256-GCM
};

struct LayerNonces {
    Bytes n1;  // 12
    Bytes iv2; // 16
    Bytes n3;  // 12
    Bytes n4;  // 12
};

inline constexpr std::uint32_t lock_iterations = 210'000;
inline constexpr std::uint32_t recovery_iterations = 260'000;

// First 32 bytes of HMAC-SHA512(master, label || nonce).
SecretBytes hmac_sha512_derive(Bytes master, std::string_view label, Bytes nonce);

// The document's keys. Failure: the pepper's sentence.
Result<LayerKeys> derive_layer_keys(Bytes password, Bytes salt, std::uint32_t iterations,
                                    const LayerNonces& nonces);

// The recovery envelope's keys, from the normalised answer and the recovery vault key R.
Result<LayerKeys> derive_recovery_layer_keys(Bytes answer, Bytes salt, std::uint32_t iterations,
                                             Bytes vault_key, const LayerNonces& nonces);

// The single key of the older envelope.
Result<SecretBytes> derive_legacy_recovery_key(Bytes answer, Bytes salt, std::uint32_t iterations,
                                               Bytes vault_key);

} // namespace gwpp::crypto4
