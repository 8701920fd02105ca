#include "crypto4/layers.hpp"

namespace gwpp::crypto4 {

Result<bool> seal_in_place(const LayerKeys& keys, Bytes outer_key, const LayerNonces& nonces,
                           SecretBytes& buffer, std::size_t from, const SealSentences& sentences) {
    const std::size_t payload = buffer.size() - from;
    buffer.resize(buffer.size() + sealing_overhead);
    const Bytes aad(buffer.data(), from);
    const MutableBytes body(buffer.data() + from, buffer.size() - from);
    if (!chacha20_in_place(keys.k1, nonces.n1, body.first(payload))) return fail(sentences.layer1);
    std::optional<std::size_t> padded = cbc_encrypt_in_place(keys.k2, nonces.iv2, body, payload);
    if (!padded) return fail(sentences.layer2);
    if (!gcm_seal_in_place(keys.k3, nonces.n3, aad, body, *padded)) return fail(sentences.layer3);
    if (!gcm_seal_in_place(outer_key, nonces.n4, aad, body, *padded + gcm_tag_bytes))
        return fail(sentences.layer4);
    buffer.resize(from + *padded + 2 * gcm_tag_bytes);
    return true;
}

Result<SecretBytes> seal_layers(const LayerKeys& keys, Bytes outer_key, const LayerNonces& nonces,
                                Bytes aad, Bytes payload, const SealSentences& sentences) {
    SecretBytes buffer;
    buffer.reserve(aad.size() + payload.size() + sealing_overhead);
    buffer.insert(buffer.end(), aad.begin(), aad.end());
    buffer.insert(buffer.end(), payload.begin(), payload.end());
    Result<bool> sealed = seal_in_place(keys, outer_key, nonces, buffer, aad.size(), sentences);
    if (!sealed) return sealed.failure();
    return SecretBytes(buffer.begin() + static_cast<std::ptrdiff_t>(aad.size()), buffer.end());
}

Result<std::size_t> open_outer_in_place(Bytes outer_key, Bytes nonce, Bytes aad,
                                        MutableBytes sealed, const char* sentence) {
    if (!gcm_open_in_place(outer_key, nonce, aad, sealed)) return fail(sentence);
    return sealed.size() - gcm_tag_bytes;
}

Result<std::size_t> open_inner_in_place(const LayerKeys& keys, const LayerNonces& nonces, Bytes aad,
                                        MutableBytes sealed, const char* sentence) {
    if (!gcm_open_in_place(keys.k3, nonces.n3, aad, sealed)) return fail(sentence);
    std::optional<std::size_t> length =
        cbc_decrypt_in_place(keys.k2, nonces.iv2, sealed.first(sealed.size() - gcm_tag_bytes));
    if (!length) return fail(sentence);
    if (!chacha20_in_place(keys.k1, nonces.n1, sealed.first(*length))) throw std::bad_alloc();
    return *length;
}

} // namespace gwpp::crypto4
