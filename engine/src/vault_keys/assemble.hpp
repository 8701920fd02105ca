#pragma once
// The stored form of the application key material: each piece is a list of base64
// fragments, joined and unmasked with a 32-byte mask and a per-position byte.

#include "common/result.hpp"
#include "common/secret.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace gwpp::vault_keys {

constexpr std::size_t mask_bytes = 32;
constexpr std::uint8_t index_multiplier = 131;
constexpr std::uint8_t index_addend = 71;

// The index byte mixed into position i: (i * 131 + 71) mod 256.
constexpr std::uint8_t index_byte(std::size_t i) {
    return static_cast<std::uint8_t>(i * index_multiplier + index_addend);
}

// Decodes each fragment in order and unmasks the joined bytes. A fragment that is not
// base64 fails with "valid vault shard: " and the decoder's text.
Result<SecretBytes> assemble_shards(std::span<const SecretString> fragments,
                                    std::span<const unsigned char, mask_bytes> mask);

} // namespace gwpp::vault_keys
