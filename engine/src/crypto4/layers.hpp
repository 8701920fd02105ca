#pragma once
// The four nested layers: ChaCha20, AES-256-CBC, AES-256-GCM under K3 and the outer
// AES-256-GCM under K4, the last two bound to the header as additional data. Opening is
// split so the outer layer is checked before any password work.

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

Result<SecretBytes> seal_layers(const LayerKeys& keys, Bytes outer_key, const LayerNonces& nonces,
                                Bytes aad, Bytes payload, const SealSentences& sentences);

// Layer 4 only: the layer-3 output.
Result<SecretBytes> open_outer_layer(Bytes outer_key, Bytes nonce, Bytes aad, Bytes sealed,
                                     const char* sentence);

// Layers 3, 2 and 1; `sentence` for a failure of layer 3 or 2.
Result<SecretBytes> open_inner_layers(const LayerKeys& keys, const LayerNonces& nonces, Bytes aad,
                                      Bytes sealed, const char* sentence);

} // namespace gwpp::crypto4
