#include "crypto4/layers.hpp"
#include "crypto4/primitives.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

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

// The derivation's own loop against the library's one call, over the key lengths around the
// hash block (a longer key is hashed first), NUL bytes, salts and the output lengths in use.
TEST(Pbkdf2, MatchesTheLibrary) {
    struct Row {
        std::size_t password, salt;
        std::uint32_t iterations;
        std::size_t length;
    };
    const Row rows[] = {{0, 32, 1, 64},   {1, 0, 2, 64},     {127, 32, 1000, 64},
                        {128, 32, 3, 32}, {129, 200, 5, 64}, {300, 32, 1000, 32},
                        {33, 32, 2, 100}};
    for (const Row& row : rows) {
        std::string password(row.password, '\0'), salt(row.salt, '\0');
        for (std::size_t i = 0; i < password.size(); ++i)
            password[i] = static_cast<char>(i % 5 == 0 ? 0 : i * 7);
        for (std::size_t i = 0; i < salt.size(); ++i)
            salt[i] = static_cast<char>(i * 13 + 1);
        std::vector<unsigned char> expected(row.length);
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                    bytes_of(salt).data(), static_cast<int>(salt.size()),
                                    static_cast<int>(row.iterations), EVP_sha512(),
                                    static_cast<int>(row.length), expected.data()),
                  1);
        std::optional<SecretBytes> got =
            pbkdf2_sha512(bytes_of(password), bytes_of(salt), row.iterations, row.length);
        ASSERT_TRUE(got) << row.password;
        EXPECT_EQ(hex(*got), hex(expected)) << row.password << " " << row.iterations;
    }
}

// A long payload's layers run side by side; they must give the bytes of the layers applied one
// after the other by the one-call forms, for lengths on and off the block and piece borders.
TEST(Layers, LongPayloadsSealAsTheLayersOneAfterTheOther) {
    const LayerKeys keys{SecretBytes(32, 1), SecretBytes(32, 2), SecretBytes(32, 3)};
    const std::array<unsigned char, 32> outer{4, 5, 6};
    const std::array<unsigned char, 12> n1{1}, n3{3}, n4{4};
    const std::array<unsigned char, 16> iv2{2};
    const LayerNonces nonces{n1, iv2, n3, n4};
    const SealSentences sentences{"1", "2", "3", "4"};
    const std::string aad = "the header";
    for (std::size_t size : {long_payload, long_payload + 1, (std::size_t{5} << 20) + 15,
                             (std::size_t{6} << 20) + 16}) {
        std::vector<unsigned char> payload(size);
        for (std::size_t i = 0; i < size; ++i)
            payload[i] = static_cast<unsigned char>(i * 31 + (i >> 12));
        std::optional<SecretBytes> layer1 = chacha20_xor(keys.k1, n1, payload);
        std::optional<SecretBytes> layer2 = cbc_encrypt(keys.k2, iv2, *layer1);
        std::optional<SecretBytes> layer3 = gcm_seal(keys.k3, n3, bytes_of(aad), *layer2);
        std::optional<SecretBytes> layer4 = gcm_seal(outer, n4, bytes_of(aad), *layer3);
        ASSERT_TRUE(layer4);

        Result<SecretBytes> sealed =
            seal_layers(keys, outer, nonces, bytes_of(aad), payload, sentences);
        ASSERT_TRUE(sealed) << size;
        ASSERT_EQ(sealed->size(), layer4->size()) << size;
        EXPECT_TRUE(*sealed == *layer4) << size;

        Result<std::size_t> inner = open_outer_in_place(outer, n4, bytes_of(aad), *sealed, "4");
        ASSERT_TRUE(inner) << size;
        Result<std::size_t> plain = open_inner_in_place(keys, nonces, bytes_of(aad),
                                                        MutableBytes(*sealed).first(*inner), "3");
        ASSERT_TRUE(plain) << size;
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), sealed->begin()) && *plain == size)
            << size;
    }
}

} // namespace
} // namespace gwpp::crypto4
