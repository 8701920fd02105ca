#include "crypto4/layers.hpp"

namespace gwpp::crypto4 {

Result<SecretBytes> seal_layers(const LayerKeys& keys, Bytes outer_key, const LayerNonces& nonces,
                                Bytes aad, Bytes payload, const SealSentences& sentences) {
    std::optional<SecretBytes> c1 = chacha20_xor(keys.k1, nonces.n1, payload);
    if (!c1) return fail(sentences.layer1);
    std::optional<SecretBytes> c2 = cbc_encrypt(keys.k2, nonces.iv2, *c1);
    if (!c2) return fail(sentences.layer2);
    c1.reset();
    std::optional<SecretBytes> c3 = gcm_seal(keys.k3, nonces.n3, aad, *c2);
    if (!c3) return fail(sentences.layer3);
    c2.reset();
    std::optional<SecretBytes> c4 = gcm_seal(outer_key, nonces.n4, aad, *c3);
    if (!c4) return fail(sentences.layer4);
    return std::move(*c4);
}

Result<SecretBytes> open_outer_layer(Bytes outer_key, Bytes nonce, Bytes aad, Bytes sealed,
                                     const char* sentence) {
    std::optional<SecretBytes> c3 = gcm_open(outer_key, nonce, aad, sealed);
    if (!c3) return fail(sentence);
    return std::move(*c3);
}

Result<SecretBytes> open_inner_layers(const LayerKeys& keys, const LayerNonces& nonces, Bytes aad,
                                      Bytes sealed, const char* sentence) {
    std::optional<SecretBytes> c2 = gcm_open(keys.k3, nonces.n3, aad, sealed);
    if (!c2) return fail(sentence);
    std::optional<SecretBytes> c1 = cbc_decrypt(keys.k2, nonces.iv2, *c2);
    if (!c1) return fail(sentence);
    c2.reset();
    std::optional<SecretBytes> plain = chacha20_xor(keys.k1, nonces.n1, *c1);
    if (!plain) throw std::bad_alloc();
    return std::move(*plain);
}

} // namespace gwpp::crypto4
