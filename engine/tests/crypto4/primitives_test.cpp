#include "crypto4/layers.hpp"
#include "crypto4/primitives.hpp"

#include <gtest/gtest.h>

namespace gwpp::crypto4 {
namespace {

std::string hex(Bytes bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// RFC 8439, section 2.4.2: the block counter starts at 1.
TEST(ChaCha20, MatchesTheRfcVectorWithCounterOne) {
    std::array<unsigned char, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<unsigned char>(i);
    const std::array<unsigned char, 12> nonce{0, 0, 0, 0, 0, 0, 0, 0x4a, 0, 0, 0, 0};
    const std::string plain =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
        "future, sunscreen would be it.";
    std::optional<SecretBytes> cipher = chacha20_xor(key, nonce, bytes_of(plain));
    ASSERT_TRUE(cipher);
    EXPECT_EQ(hex(*cipher),
              "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0bf91b65c5524733ab"
              "8f593dabcd62b3571639d624e65152ab8f530c359f0861d807ca0dbf500d6a6156a38e088a22b65e"
              "52bc514d16ccf806818ce91ab77937365af90bbf74a35be6b40b8eedf2785e42874d");
}

TEST(Layers, AnEmptyPayloadSealsTo48BytesAndOpensAgain) {
    const LayerKeys keys{SecretBytes(32, 1), SecretBytes(32, 2), SecretBytes(32, 3)};
    const std::array<unsigned char, 32> outer{4};
    const std::array<unsigned char, 12> n1{1}, n3{3}, n4{4};
    const std::array<unsigned char, 16> iv2{2};
    const LayerNonces nonces{n1, iv2, n3, n4};
    const SealSentences sentences{"1", "2", "3", "4"};
    const std::string aad = "header";
    Result<SecretBytes> sealed =
        seal_layers(keys, outer, nonces, bytes_of(aad), Bytes{}, sentences);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->size(), 48u);

    SecretBytes copy = *sealed;
    EXPECT_EQ(
        open_outer_in_place(outer, n4, bytes_of(std::string("Header")), copy, "outer").error(),
        "outer");
    Result<std::size_t> inner = open_outer_in_place(outer, n4, bytes_of(aad), *sealed, "outer");
    ASSERT_TRUE(inner);
    EXPECT_EQ(*inner, 32u);
    SecretBytes c3(sealed->begin(), sealed->begin() + 32);
    const LayerKeys other{SecretBytes(32, 1), SecretBytes(32, 2), SecretBytes(32, 9)};
    EXPECT_EQ(open_inner_in_place(other, nonces, bytes_of(aad), c3, "inner").error(), "inner");
    Result<std::size_t> plain = open_inner_in_place(keys, nonces, bytes_of(aad),
                                                    MutableBytes(*sealed).first(*inner), "inner");
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, 0u);
}

} // namespace
} // namespace gwpp::crypto4
