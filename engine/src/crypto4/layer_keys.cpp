/*
 * Turns a password or a recovery answer into layer keys. One slow PBKDF2 run yields a master
 * secret, and a cheap HMAC per layer splits it into separate keys. The recovery paths also mix in
 * the vault key, so the answer alone does not give the keys. A pepper failure is passed back to
 * the caller in each case.
 */
#include "crypto4/layer_keys.hpp"

#include "vault_keys/app_keys.hpp"

namespace gwpp::crypto4 {

// Entry 0 belongs to layer 1, as keys_from expects. The labels are HMAC input, so changing one
// makes existing files impossible to open.
static constexpr std::string_view document_labels[3] = {
    "GW++CRYPTO4::L1::CHACHA20::", "GW++CRYPTO4::L2::AES-CBC::", "GW++CRYPTO4::L3::AES-GCM::"};
static constexpr std::string_view recovery_labels[3] = {
    "GW++CRYPTO4-REC::L1::CHACHA20::", "GW++CRYPTO4-REC::L2::AES-CBC::",
    "GW++CRYPTO4-REC::L3::AES-GCM::"};
static constexpr std::string_view recovery_suffix = "::GWPP-RECOVERY-V2";
static constexpr std::string_view legacy_recovery_suffix = "::GWPP-RECOVERY-V1";
static constexpr std::size_t layer_key_bytes = 32;
static constexpr std::size_t master_bytes = 64;

SecretBytes hmac_sha512_derive(Bytes master, std::string_view label, Bytes nonce) {
    SecretBytes key = hmac_sha512(master, {bytes_of(label), nonce});
    key.resize(layer_key_bytes);
    return key;
}

// PBKDF2 over secret || 0x00 || pepper || suffix.
static Result<SecretBytes> stretch(Bytes secret, std::string_view suffix, Bytes salt,
                                   std::uint32_t iterations, std::size_t length) {
    Result<SecretBytes> pepper = vault_keys::vault_pepper();
    if (!pepper) return pepper.failure();
    SecretBytes material;
    // Reserving the full length avoids regrowth, which would copy the secret from buffer to
    // buffer.
    material.reserve(secret.size() + 1 + pepper->size() + suffix.size());
    material.insert(material.end(), secret.begin(), secret.end());
    material.push_back(0);
    material.insert(material.end(), pepper->begin(), pepper->end());
    material.insert(material.end(), suffix.begin(), suffix.end());
    std::optional<SecretBytes> out = pbkdf2_sha512(material, salt, iterations, length);
    if (!out) throw std::bad_alloc();
    return std::move(*out);
}

static LayerKeys keys_from(Bytes master, const std::string_view (&labels)[3],
                           const LayerNonces& nonces) {
    // n4 takes no part, because the outer layer's key is not derived here.
    return {hmac_sha512_derive(master, labels[0], nonces.n1),
            hmac_sha512_derive(master, labels[1], nonces.iv2),
            hmac_sha512_derive(master, labels[2], nonces.n3)};
}

Result<LayerKeys> derive_layer_keys(Bytes password, Bytes salt, std::uint32_t iterations,
                                    const LayerNonces& nonces) {
    Result<SecretBytes> master = stretch(password, {}, salt, iterations, master_bytes);
    if (!master) return master.failure();
    return keys_from(*master, document_labels, nonces);
}

Result<LayerKeys> derive_recovery_layer_keys(Bytes answer, Bytes salt, std::uint32_t iterations,
                                             Bytes vault_key, const LayerNonces& nonces) {
    Result<SecretBytes> stretched =
        stretch(answer, recovery_suffix, salt, iterations, master_bytes);
    if (!stretched) return stretched.failure();
    // The stretched answer is the HMAC key and the vault key its message; swapping them would
    // change every key.
    const SecretBytes master = hmac_sha512(*stretched, {vault_key});
    return keys_from(master, recovery_labels, nonces);
}

Result<SecretBytes> derive_legacy_recovery_key(Bytes answer, Bytes salt, std::uint32_t iterations,
                                               Bytes vault_key) {
    // Unlike the newer path, this stretches to 32 bytes rather than 64 and uses no labels; the
    // HMAC result, cut to 32 bytes, is itself the key.
    Result<SecretBytes> stretched =
        stretch(answer, legacy_recovery_suffix, salt, iterations, layer_key_bytes);
    if (!stretched) return stretched.failure();
    SecretBytes key = hmac_sha512(*stretched, {vault_key});
    key.resize(layer_key_bytes);
    return key;
}

} // namespace gwpp::crypto4
