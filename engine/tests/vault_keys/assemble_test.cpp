/*
 * Checks how a stored value is rebuilt: each fragment is decoded from base64 by itself, the bytes
 * are joined, and the whole is unmasked by position.
 */
#include "vault_keys/assemble.hpp"

#include <array>
#include <gtest/gtest.h>

namespace gwpp::vault_keys {
namespace {

std::string hex(const SecretBytes& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(AssembleShards, JoinsFragmentsThenUnmasksWithMaskAndIndexByte) {
    std::array<unsigned char, mask_bytes> mask{};
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = static_cast<unsigned char>(i);
    // 40 zero bytes in two fragments of 20: the index runs past the mask's 32 bytes.
    const std::vector<SecretString> fragments{SecretString("AAAAAAAAAAAAAAAAAAAAAAAAAAA="),
                                              SecretString("AAAAAAAAAAAAAAAAAAAAAAAAAAA=")};
    // The input is all zero, so the expected text shows the masking bytes themselves: mask[i % 32]
    // XOR the low byte of 0x47 + 0x83 * i. Byte 1 is 0xca XOR 1 = 0xcb; byte 32 starts the mask
    // again but not the index, giving 0xa7. Byte 20 is 0x97, not 0x47, so the index does not
    // restart with the second fragment.
    Result<SecretBytes> bytes = assemble_shards(fragments, mask);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(hex(*bytes), "47cb4fd357d35fdb57eb6fe367e37ffb67eb6f1397139f1b970b8f038703bf3b"
                           "a72baf33b733bf3b");
}

TEST(AssembleShards, ABadFragmentNamesTheShard) {
    const std::array<unsigned char, mask_bytes> mask{};
    const std::vector<SecretString> fragments{SecretString("AAAA"), SecretString("AA A")};
    Result<SecretBytes> bytes = assemble_shards(fragments, mask);
    ASSERT_FALSE(bytes);
    // The offset counts within the bad fragment; over the joined text it would be 6.
    EXPECT_EQ(bytes.error(), "valid vault shard: Invalid symbol 32, offset 2.");
}

} // namespace
} // namespace gwpp::vault_keys
