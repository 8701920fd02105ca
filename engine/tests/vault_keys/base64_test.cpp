/*
 * Pins the base64 codec in both directions: encoding with padding, encoding into lines of limited
 * length, and a decoder that accepts one spelling per value. The error sentences are compared in
 * full, with the character code and the offset counted from 0.
 */
#include "vault_keys/base64.hpp"

#include <gtest/gtest.h>

namespace gwpp {
namespace {

std::string text_of(const SecretBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    struct Row {
        const char* plain;
        const char* encoded;
    };
    // The last row reaches the two symbols that are neither letters nor digits: the bits of FB FF
    // split into 62, 63 and 60, which are "+", "/" and "8". The empty row must decode successfully
    // to no bytes.
    constexpr Row rows[] = {{"", ""},
                            {"f", "Zg=="},
                            {"fo", "Zm8="},
                            {"foo", "Zm9v"},
                            {"foob", "Zm9vYg=="},
                            {"fooba", "Zm9vYmE="},
                            {"foobar", "Zm9vYmFy"},
                            {"\xfb\xff", "+/8="}};
    for (const Row& row : rows) {
        const std::string plain = row.plain;
        EXPECT_EQ(
            base64::encode({reinterpret_cast<const unsigned char*>(plain.data()), plain.size()}),
            row.encoded)
            << plain;
        Result<SecretBytes> decoded = base64::decode(row.encoded);
        ASSERT_TRUE(decoded) << row.encoded;
        EXPECT_EQ(text_of(*decoded), plain) << row.encoded;
    }
}

TEST(Base64, EncodesInLines) {
    // The output starts with "head:" to show that encode_lines appends and does not count what is
    // already there towards the first line.
    const auto lines = [](std::size_t n, std::size_t length) {
        const std::vector<unsigned char> bytes(n, 0xFF);
        std::string out = "head:";
        base64::encode_lines(bytes, length, out);
        return out;
    };
    EXPECT_EQ(lines(0, 8), "head:");
    EXPECT_EQ(lines(6, 8), "head:////////");
    // Eight characters hold 6 bytes, so the seventh starts a new line. Breaks stand between lines
    // and none follows the last, as the 12-byte case shows; a length of 0 means no breaks at all.
    EXPECT_EQ(lines(7, 8), "head:////////\n/w==");
    EXPECT_EQ(lines(12, 8), "head:////////\n////////");
    EXPECT_EQ(lines(14, 8), "head:////////\n////////\n//8=");
    EXPECT_EQ(lines(14, 0), "head://////////////////8=");
}

TEST(Base64, RefusesEverythingButTheStrictForm) {
    struct Row {
        const char* name;
        const char* text;
        const char* error;
    };
    // The length is tested first, so the text with a line break fails for its 9 characters and not
    // for symbol 10. Padding is refused at its first wrong "=". The last symbol must leave its
    // unused bits zero: "9" is 61, binary 111101, and with one pad its two lowest bits have to be
    // 0, as in "8", which is 60.
    constexpr Row rows[] = {
        {"length", "Zm9", "Invalid input length."},
        {"space inside", "Zm 9", "Invalid symbol 32, offset 2."},
        {"new line", "Zm9v\nYg==", "Invalid input length."},
        {"url alphabet", "-_8=", "Invalid symbol 45, offset 0."},
        {"padding in the middle", "Zg==Zm8=", "Invalid symbol 61, offset 2."},
        {"three pads", "Z===", "Invalid symbol 61, offset 1."},
        {"only pads", "====", "Invalid symbol 61, offset 0."},
        {"spare bits set (one pad)", "Zm9=", "Invalid last symbol 57, offset 2."},
        {"spare bits set (two pads)", "Zh==", "Invalid last symbol 104, offset 1."},
    };
    for (const Row& row : rows) {
        Result<SecretBytes> decoded = base64::decode(row.text);
        ASSERT_FALSE(decoded) << row.name;
        EXPECT_EQ(decoded.error(), row.error) << row.name;
    }
}

} // namespace
} // namespace gwpp
