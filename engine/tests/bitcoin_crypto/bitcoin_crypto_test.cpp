// Merkle roots, the hash set and hex decoding against published and independently computed
// values.
#include "bitcoin_crypto/bitcoin_crypto.hpp"
#include "bitcoin_crypto/digests.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string>

namespace gwpp::bitcoin_crypto {
namespace {

// The transactions of public block 100000, in display order.
const std::vector<std::string> block_100000 = {
    "8c14f0db3df150123e6f3dbbf30f8b955a8249b62ac1d1ff16284aefa3d06d87",
    "fff2525b8931402dd09222c50775608f75787bd2b87e56995a7bdd30f79702c4",
    "6359f0868171b1d194cbee1af2f16ea598ae8fad666d9b012c8ed2b79a236ec4",
    "e9a66845e05d5abc0ad04ec80f774a7e585c6e8db975962d069a522137b80c1d",
};

// Records a failure with its message and hands back an empty reply, so the calling test goes on to
// its own checks instead of dereferencing an error.
BtcMerkleReply merkle(std::vector<std::string> items, std::string mode = "text") {
    auto reply = btc_merkle({std::move(items), std::move(mode)});
    EXPECT_TRUE(reply) << reply.error();
    return reply ? *reply : BtcMerkleReply{};
}

// Turns success into "ok", so a row that wrongly succeeds shows up as a plain string mismatch.
std::string merkle_error(std::vector<std::string> items, std::string mode) {
    auto reply = btc_merkle({std::move(items), std::move(mode)});
    return reply ? "ok" : reply.error();
}

// A single leaf is not paired with itself: its double SHA-256 is the root, the same value that
// KnownDigests expects as double_sha256 of "abc".
TEST(Merkle, OneTextLeafIsTheRoot) {
    auto reply = merkle({"abc"});
    EXPECT_EQ(reply.root, "4f8b42c22dd3729b519ba6f68d2da7cc5b2d606d05daed5ad5128cc03e6c6358");
    // The display form is the root with its 32 bytes in reverse order: the root ends in 3e 6c 63
    // 58 and this begins with 58 63 6c 3e.
    EXPECT_EQ(reply.root_display_txid,
              "58636c3ec08c12d55aedda056d602d5bcca72d8df6a69b519b72d32dc2428b4f");
    EXPECT_EQ(reply.leaf_count, 1u);
    ASSERT_EQ(reply.levels.size(), 1u);
    EXPECT_EQ(reply.levels[0], std::vector<std::string>{reply.root});
    EXPECT_EQ(reply.engine, "vantor-btc");
}

TEST(Merkle, BlankItemsAreSkippedAndItemsTrimmed) {
    // The last item is U+3000, the ideographic space, so blank means Unicode white space and not
    // just ASCII. Only "a" is left, and its hash is taken without the spaces around it.
    auto reply = merkle({" a ", "", "   ", "\xE3\x80\x80"});
    EXPECT_EQ(reply.leaf_count, 1u);
    EXPECT_EQ(reply.root, "bf5d3affb73efd2ec6c36ad3112dd933efed63c4e1cbffcfa88e2759c144f2d8");
}

TEST(Merkle, OddLevelsPairTheLastNodeWithItself) {
    // The upper-case mode is no slip: "a" is not a 32-byte id, so these items succeed only because
    // "TXID" is handled as text. Three leaves give levels of 3, 2 and 1 nodes, with "c" paired
    // with itself.
    auto reply = merkle({"a", "b", "c"}, "TXID");
    ASSERT_EQ(reply.levels.size(), 3u);
    EXPECT_EQ(reply.levels[0].size(), 3u);
    EXPECT_EQ(reply.levels[1],
              (std::vector<std::string>{
                  "b767a3a12f5f8bb1949d163c51f9a42e6bda8dcd02d50353717f73d4338b1bf0",
                  "217e3bcbdf2b41c1e380eb09a7f854278b5608b0d5c1edf07df2185219600a3e"}));
    EXPECT_EQ(reply.root, "74449b8328cb6e97d305adb2fca5e90993fdf9c667fa40cb625f40508da40cbf");
    EXPECT_EQ(reply.levels.back().front(), reply.root);
}

TEST(Merkle, TransactionIdsOfABlock) {
    // In txid mode the items and every level checked here are in display order, while root holds
    // the internal byte order. That is why the last level is compared with root_display_txid here
    // and with root in the text-mode test.
    auto reply = merkle(block_100000, "txid");
    EXPECT_EQ(reply.root_display_txid,
              "f3e94742aca4b5ef85488dc37c06c3282295ffec960994b2c0d5ac2a25a95766");
    EXPECT_EQ(reply.root, "6657a9252aacd5c0b2940996ecff952228c3067cc38d4885efb5a4ac4247e9f3");
    EXPECT_EQ(reply.leaf_count, 4u);
    EXPECT_EQ(reply.levels[0], block_100000);
    EXPECT_EQ(reply.levels[1],
              (std::vector<std::string>{
                  "ccdafb73d8dcd0173d5d5c3c9a0770d0b3953db889dab99ef05b1907518cb815",
                  "8e30899078ca1813be036a073bbf80b86cdddde1c96e9e9c99e9e3782df4ae49"}));
    EXPECT_EQ(reply.levels.back().front(), reply.root_display_txid);
}

TEST(Merkle, OneTransactionIdWrittenLoosely) {
    std::string id = block_100000[0];
    std::string upper;
    for (char c : id)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Position 10 lies between two whole bytes of the id. Together with the upper-case digits, the
    // 0X prefix and the blanks at the ends, it shows that the id is normalised before use.
    upper.insert(10, " ");
    auto reply = merkle({"  0X" + upper + "\n"}, "txid");
    EXPECT_EQ(reply.root_display_txid, id);
    EXPECT_EQ(reply.levels, std::vector<std::vector<std::string>>{{id}});
    std::string reversed;
    // Walks back two digits at a time, so the bytes change order but the digits within a byte do
    // not. Stopping at i >= 2 keeps the unsigned index from wrapping below zero.
    for (std::size_t i = id.size(); i >= 2; i -= 2)
        reversed += id.substr(i - 2, 2);
    EXPECT_EQ(reply.root, reversed);
}

TEST(Merkle, Failures) {
    struct Row {
        std::vector<std::string> items;
        const char* mode;
        const char* sentence;
    };
    // The rows also fix which check speaks first. 63 digits are reported as odd, not as a wrong
    // length. Parity counts bytes: a two-byte letter and "0" make three and fail, while with "00"
    // they make four and the letter itself is reported, whole. "0x" is not a blank item to skip
    // but an id of 0 bytes, and it fails the request although the first id is good.
    const Row rows[] = {
        {{}, "text", "Provide at least one transaction ID or line."},
        {{" ", "\t\n"}, "txid", "Provide at least one transaction ID or line."},
        {{std::string(62, 'a')}, "txid", "Expected 32-byte TXID, got 31 bytes."},
        {{std::string(63, 'a')}, "txid", "Hex input must have an even number of characters."},
        {{"zz" + std::string(62, '0')}, "txid", "Invalid hex character: z"},
        {{"\xC3\xA9"
          "0"},
         "txid",
         "Hex input must have an even number of characters."},
        {{"\xC3\xA9"
          "00"},
         "txid",
         "Invalid hex character: \xC3\xA9"},
        {{block_100000[0], "0x"}, "txid", "Expected 32-byte TXID, got 0 bytes."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(merkle_error(row.items, row.mode), row.sentence);
}

// Gives the decoded bytes back as lower-case hex, or the error sentence, so both outcomes compare
// as strings.
std::string hex_of(std::string_view text) {
    auto bytes = decode_hex(text);
    return bytes ? lower_hex(*bytes) : bytes.error();
}

TEST(DecodeHex, Forms) {
    EXPECT_EQ(hex_of("0xABcd"), "abcd");
    EXPECT_EQ(hex_of("0XABCD"), "abcd");
    EXPECT_EQ(hex_of(" AB CD\n"), "abcd");
    // Only one prefix is removed: "0xab" remains, its 0 is a digit, and the x is the first bad
    // character.
    EXPECT_EQ(hex_of("0x0xab"), "Invalid hex character: x");
    // No digits at all is a valid input of zero bytes, with or without the prefix; the 32-byte
    // rule belongs to the Merkle ids.
    EXPECT_EQ(hex_of(""), "");
    EXPECT_EQ(hex_of("0x"), "");
    EXPECT_EQ(hex_of("ABC"), "Hex input must have an even number of characters.");
    EXPECT_EQ(hex_of("ABZZ"), "Invalid hex character: Z");
    // The literal is split because "c" and "d" are hex digits and would otherwise be read as part
    // of the \x83 escape.
    EXPECT_EQ(hex_of("ab\xE2\x80\x83"
                     "cd"),
              "abcd"); // em space inside
}

// Returns "ok" for success, so accepted and refused requests can be compared in the same way.
std::string hash_error(BtcHashRequest request) {
    auto reply = btc_hash(request);
    return reply ? "ok" : reply.error();
}

TEST(HashSet, KnownDigests) {
    // A request left at its defaults hashes the empty input. Without a key or a salt the HMAC and
    // PBKDF2 fields stay unset, which differs from being set to an empty string.
    BtcHashRequest request;
    auto empty = btc_hash(request);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(empty->ripemd160, "9c1185a5c5e9fc54612808977ee8f548b2258d31");
    EXPECT_FALSE(empty->hmac_sha512);
    EXPECT_FALSE(empty->pbkdf2_sha512);

    request.input = SecretString("abc");
    request.hmac_key = SecretString("key");
    request.pbkdf2_salt = "salt";
    auto abc = btc_hash(request);
    ASSERT_TRUE(abc);
    EXPECT_EQ(abc->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // txid_reversed below holds these same bytes in reverse order.
    EXPECT_EQ(abc->double_sha256,
              "4f8b42c22dd3729b519ba6f68d2da7cc5b2d606d05daed5ad5128cc03e6c6358");
    EXPECT_EQ(abc->txid_reversed,
              "58636c3ec08c12d55aedda056d602d5bcca72d8df6a69b519b72d32dc2428b4f");
    EXPECT_EQ(abc->ripemd160, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");
    // HASH160 is RIPEMD-160 over the SHA-256 digest, so it differs from the plain ripemd160 of the
    // same input above.
    EXPECT_EQ(abc->hash160, "bb1be98c142444d7a56aa3981c3942a978e4dc33");
    EXPECT_EQ(abc->hmac_sha512, "3926a207c8c42b0c41792cbd3e1a1aaaf5f7a25704f62dfc939c4987dd7ce060"
                                "009c5bb1c2447355b3216f10b537e9afa7b64a4e5391b0d631172d07939e087a");
    // The iteration count and output length are left at the request's defaults; the 128 digits
    // expected here show a default length of 64 bytes.
    EXPECT_EQ(abc->pbkdf2_sha512,
              "a81678b52a3db3a13e307c5ec8e2d0c77b4be2fb3eaecde640acd14ca6b7f94d"
              "a769cbd3391aa9221f8c90221eaa21916e455cd67c1818c4f3023a2e3fb42ede");
    EXPECT_EQ(abc->engine, "vantor-btc");
}

TEST(HashSet, InputEncodingAndDerivationBounds) {
    BtcHashRequest hex;
    // In hex mode the space is dropped and two bytes, AB and CD, are hashed; in any other mode the
    // five characters themselves are.
    hex.input = SecretString("AB CD");
    hex.input_encoding = "hex";
    auto decoded = btc_hash(hex);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->sha256, "123d4c7ef2d1600a1b3a0f6addc60a10f05a3495c9409f2ecbf4cc095d000a6b");
    hex.input_encoding = "HEX"; // only the exact word decodes
    EXPECT_NE(btc_hash(hex)->sha256, decoded->sha256);
    hex.input_encoding = "hex";
    hex.input = SecretString("ABC");
    EXPECT_EQ(hash_error(hex), "Hex input must have an even number of characters.");

    BtcHashRequest derive;
    derive.input = SecretString("abc");
    derive.pbkdf2_iterations = 0;
    derive.pbkdf2_bytes = 257;
    EXPECT_EQ(hash_error(derive), "ok"); // no salt: bounds are not looked at
    // An empty salt still counts as a salt, so the bounds apply from here on. Both values are out
    // of range at this point, and the iteration error wins because it is checked first.
    derive.pbkdf2_salt = "";
    EXPECT_EQ(hash_error(derive), "PBKDF2 iterations must be between 1 and 2,000,000.");
    derive.pbkdf2_iterations = 2'000'001;
    EXPECT_EQ(hash_error(derive), "PBKDF2 iterations must be between 1 and 2,000,000.");
    // With the iterations back in range, the length of 257 set earlier comes to light.
    derive.pbkdf2_iterations = 1;
    EXPECT_EQ(hash_error(derive), "PBKDF2 output length must be between 1 and 256 bytes.");
    derive.pbkdf2_bytes = 0;
    EXPECT_EQ(hash_error(derive), "PBKDF2 output length must be between 1 and 256 bytes.");
    derive.pbkdf2_bytes = 4;
    EXPECT_EQ(btc_hash(derive)->pbkdf2_sha512, "5c34e333"); // empty salt allowed
    derive.pbkdf2_bytes = 256;
    // The upper bound is inclusive: 256 bytes make 512 hex digits.
    EXPECT_EQ(btc_hash(derive)->pbkdf2_sha512->size(), 512u);
}

// The published test vectors of RIPEMD-160, and the library's digest over every length that
// crosses the padding's block boundaries.
TEST(Ripemd160, PublishedVectorsAndPaddingBoundaries) {
    struct Row {
        std::string message;
        const char* digest;
    };
    const Row rows[] = {
        {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
        {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "b0e20b6e3116640286ed3a87a5713079b21f5189"},
        {"1234567890123456789012345678901234567890"
         "1234567890123456789012345678901234567890",
         "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
        {std::string(1'000'000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
    };
    // The message is cut to 40 characters in the failure output because one row is a million
    // characters long.
    for (const Row& row : rows)
        EXPECT_EQ(lower_hex(ripemd160(bytes_of(row.message))), row.digest)
            << row.message.substr(0, 40);

    // The fetch gives null when no loaded provider offers the digest. It comes after the fixed
    // vectors, so those are checked even where the comparison is skipped.
    EVP_MD* library = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
    if (!library) GTEST_SKIP() << "the crypto library has no RIPEMD-160 to compare with";
    std::string message;
    // Each step adds one byte, so the message size always equals length. Blocks are 64 bytes and
    // the padding needs at least 9, so 55 bytes fit one block and 56 need a second; going up to
    // 200 meets that border three times. The multiplier varies the content, so misplaced bytes
    // change the digest.
    for (std::size_t length = 0; length <= 200; ++length, message.push_back(char(length * 7))) {
        unsigned char expected[20];
        unsigned size = 0;
        ASSERT_EQ(EVP_Digest(message.data(), message.size(), expected, &size, library, nullptr), 1);
        EXPECT_EQ(lower_hex(ripemd160(bytes_of(message))), lower_hex({expected, size}))
            << "length " << length;
    }
    // A fetched digest belongs to the caller and has to be released.
    EVP_MD_free(library);
}

} // namespace
} // namespace gwpp::bitcoin_crypto
