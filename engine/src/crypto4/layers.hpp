#pragma once
// The four nested layers: ChaCha20, AES-256-CBC, AES-256-GCM under K3 and the outer
// AES-256-GCM under K4, the last two bound to the header as additional data. They work in
// place on one buffer; opening is split so the outer layer is checked before any password
// work.

#include "common/result.hpp"
#include "common/secret.hpp"
#include "crypto4/layer_keys.hpp"

namespace gwpp::crypto4 {

struct SealSentences {
    const char* layer1;
    const char* layer2;
    const char* layer3;
    const char* layer4;
};

inline constexpr std::size_t sealing_overhead = 16 + 2 * 16; // padding at most, two tags

// From this payload size on, the layers and the key derivation run side by side.
inline constexpr std::size_t long_payload = std::size_t{4} << 20;

// Seals the `payload` bytes at buffer[from] in place; the bytes before `from` are the additional
// data and at least `sealing_overhead` bytes of room follow the payload. The sealed length
// (padding and two tags included) from `from`.
Result<std::size_t> seal_in_place(const LayerKeys& keys, Bytes outer_key, const LayerNonces& nonces,
                                  MutableBytes buffer, std::size_t from, std::size_t payload,
                                  const SealSentences& sentences);

// The same on a copy: the layer-4 output alone.
Result<SecretBytes> seal_layers(const LayerKeys& keys, Bytes outer_key, const LayerNonces& nonces,
                                Bytes aad, Bytes payload, const SealSentences& sentences);

// Layer 4 in place: the length of the layer-3 output left at the front of `sealed`.
Result<std::size_t> open_outer_in_place(Bytes outer_key, Bytes nonce, Bytes aad,
                                        MutableBytes sealed, const char* sentence);

// Layers 3, 2 and 1 in place: the length of the plaintext left at the front of `sealed`.
// `sentence` for a failure of layer 3 or 2.
Result<std::size_t> open_inner_in_place(const LayerKeys& keys, const LayerNonces& nonces, Bytes aad,
                                        MutableBytes sealed, const char* sentence);

} // namespace gwpp::crypto4
