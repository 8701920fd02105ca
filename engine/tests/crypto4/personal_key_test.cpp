#include "crypto4/personal_key.hpp"
#include "test_keys.hpp"

#include <gtest/gtest.h>

namespace gwpp::crypto4 {
namespace {

using testing::test_key;

TEST(Fingerprint, PutsThePrefixBeforeEveryGroup) {
    const KeyDigest zero{};
    const std::string group = "GWPP-K-0000000000000000";
    EXPECT_EQ(fingerprint_hex(zero), group + "-" + group + "-" + group + "-" + group);
    EXPECT_EQ(fingerprint_hex(zero).size(), 95u);
    KeyDigest counting{};
    for (std::size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<unsigned char>(i * 9);
    EXPECT_EQ(fingerprint_hex(counting), "GWPP-K-0009121B242D363F-GWPP-K-48515A636C757E87-"
                                         "GWPP-K-9099A2ABB4BDC6CF-GWPP-K-D8E1EAF3FC050E17");
    EXPECT_TRUE(digest_eq(counting, counting));
    KeyDigest last = counting;
    last[31] ^= 1;
    EXPECT_FALSE(digest_eq(counting, last));
}

TEST(PersonalPublicKey, ReadsSpkiAndRefusesWhatCouldNeverOpen) {
    const auto& key = test_key(2048);
    Result<PersonalKey> one_line = parse_personal_public_key(key.spki_b64());
    ASSERT_TRUE(one_line) << one_line.error();
    Result<PersonalKey> wrapped = parse_personal_public_key(" " + key.lines(key.spki_b64()));
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->fingerprint, one_line->fingerprint);
    Result<PersonalKey> large = parse_personal_public_key(testing::quick_public_spki_b64(4096));
    ASSERT_TRUE(large) << large.error();

    struct Row {
        const char* name;
        std::string spki_b64;
        std::string error;
    };
    const Row rows[] = {
        {"not base64", "MIIB-", "Invalid Personal Vault public key encoding."},
        {"a trailing byte", key.b64(key.spki_der + std::string(1, '\0')),
         "Invalid Personal Vault RSA public key."},
        {"a private key", key.pkcs8_b64(), "Invalid Personal Vault RSA public key."},
        {"2040 bits", testing::quick_public_spki_b64(2040),
         "Personal Vault RSA key must be at least 2048 bits."},
        {"4104 bits", testing::quick_public_spki_b64(4104),
         "Personal Vault RSA key must be at most 4096 bits."},
    };
    for (const Row& row : rows) {
        Result<PersonalKey> read = parse_personal_public_key(row.spki_b64);
        ASSERT_FALSE(read) << row.name;
        EXPECT_EQ(read.error(), row.error) << row.name;
    }
}

TEST(PersonalPrivateKey, ReadsEachFormToTheSameFingerprint) {
    const auto& key = test_key(2048);
    const std::string expected = parse_personal_public_key(key.spki_b64())->fingerprint;
    struct Row {
        const char* name;
        std::string text;
    };
    const Row rows[] = {
        {"armor", key.armor()},
        {"armor with header lines and text around",
         "saved key\n" + key.armor("Label: mine\nCREATED: today\nkey-id: x\r\n\n") + "bye"},
        {"PKCS#8 PEM", "\n" + key.pem()},
        {"bare base64 over lines", key.lines(key.pkcs8_b64())},
    };
    for (const Row& row : rows) {
        Result<PersonalKey> read = parse_personal_private_key(row.text);
        ASSERT_TRUE(read) << row.name << ": " << read.error();
        EXPECT_EQ(read->fingerprint, expected) << row.name;
    }
}

TEST(PersonalPrivateKey, NamesEachFault) {
    const auto& key = test_key(2048);
    std::string spaced_armor = key.armor();
    spaced_armor.insert(spaced_armor.find('\n') + 5, " ");
    struct Row {
        const char* name;
        std::string text;
        std::string error;
    };
    const Row rows[] = {
        {"empty", " \n ", "Enter or load a Personal Vault Private Key."},
        {"armor without end", "-----BEGIN GLYPHWICK++ PERSONAL VAULT PRIVATE KEY-----\nAAAA",
         "Incomplete Glyphwick++ Personal Vault Private Key block."},
        {"PEM without end", "-----BEGIN PRIVATE KEY-----\nAAAA",
         "Incomplete PKCS#8 Private Key PEM block."},
        {"space inside an armor line", spaced_armor,
         "The provided Private Key is not valid PKCS#8 or Glyphwick++ key armor."},
        {"PKCS#1 PEM", key.pkcs1_pem(),
         "The provided Private Key is not valid PKCS#8 or Glyphwick++ key armor."},
        {"bare PKCS#1", key.b64(key.pkcs1_der),
         "Could not import RSA Private Key. Provide a valid PKCS#8 RSA-2048 private key."},
        {"1024 bits", test_key(1024).pem(), "Personal Private Key must be at least RSA-2048."},
    };
    for (const Row& row : rows) {
        Result<PersonalKey> read = parse_personal_private_key(row.text);
        ASSERT_FALSE(read) << row.name;
        EXPECT_EQ(read.error(), row.error) << row.name;
    }
}

TEST(PersonalPrivateKey, MatchesAStoredDigest) {
    const auto& key = test_key(2048);
    const KeyDigest digest = parse_personal_public_key(key.spki_b64())->digest;
    const std::string fp = fingerprint_hex(digest);
    EXPECT_TRUE(matching_private_key(digest, key.pem(), "unlock this file"));
    EXPECT_EQ(matching_private_key(digest, "  ", "unlock this file").error(),
              "Personal Private Key (" + fp + ") is required to unlock this file.");
    const auto& other = test_key(2048, 1);
    const std::string other_fp = parse_personal_public_key(other.spki_b64())->fingerprint;
    EXPECT_EQ(matching_private_key(digest, other.pem(), "unlock this file").error(),
              "Wrong Personal Private Key: expected " + fp + ", got " + other_fp + ".");
}

} // namespace
} // namespace gwpp::crypto4
