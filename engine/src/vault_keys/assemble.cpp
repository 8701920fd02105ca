/*
 * Joins one key piece's base64 fragments and removes the mask from the result.
 */
#include "vault_keys/assemble.hpp"

#include "vault_keys/base64.hpp"

namespace gwpp::vault_keys {

static constexpr std::string_view bad_shard_prefix = "valid vault shard: ";

Result<SecretBytes> assemble_shards(std::span<const SecretString> fragments,
                                    std::span<const unsigned char, mask_bytes> mask) {
    SecretBytes joined;
    for (const SecretString& fragment : fragments) {
        Result<SecretBytes> piece = base64::decode(fragment.view());
        if (!piece) return fail(std::string(bad_shard_prefix) + piece.error());
        joined.insert(joined.end(), piece->begin(), piece->end());
    }
    // Positions count across all fragments, so their order matters: byte 33 uses mask[1] and index
    // byte (33 * 131 + 71) mod 256 = 42.
    for (std::size_t i = 0; i < joined.size(); ++i)
        joined[i] ^= mask[i % mask_bytes] ^ index_byte(i);
    return joined;
}

} // namespace gwpp::vault_keys
