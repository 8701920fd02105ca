#include "app_material.hpp"
#include "crypto4/armor.hpp"
#include "crypto4/crypto4.hpp"
#include "crypto4/personal_key.hpp"
#include "test_keys.hpp"
#include "vault_keys/base64.hpp"

#include <gtest/gtest.h>

namespace gwpp::crypto4 {
namespace {

using testing::test_key;

class Recovery : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensure_app_key_material(); }
};

const SecretString password("pass word");

std::string lock_with(const std::string& question, const std::string& answer,
                      const std::optional<PersonalKeyLockInput>& personal = std::nullopt,
                      const std::string& text = "the document") {
    Result<std::string> out = lock(SecretString(text), password, {},
                                   RecoveryInput{question, SecretString(answer)}, personal);
    if (!out) throw std::runtime_error(out.error());
    return *out;
}

// The locked text with its recovery line replaced.
std::string with_recovery_line(const std::string& text, const std::string& line) {
    const std::size_t at = text.find("\nRecovery: ") + 1;
    return text.substr(0, at) + line + text.substr(text.find('\n', at));
}

std::string envelope_of(const std::string& text) {
    const std::size_t at = text.find("\nRecovery: ") + 11;
    return text.substr(at, text.find('\n', at) - at);
}

TEST_F(Recovery, TheNormalisedAnswerOpensTheFile) {
    const std::string text = lock_with("  Favourite thing?  ", "  Mango   PURPLE\tCandle ");
    EXPECT_NE(text.find("\nRecovery: "), std::string::npos);
    // The line is found in any letter case, and blanks inside its base64 do not matter.
    std::string envelope = envelope_of(text);
    envelope.insert(20, " \t ");
    const std::string reshaped = with_recovery_line(text, "rECOVERY:   " + envelope);
    Result<Unlocked> back =
        recover(SecretString(reshaped), SecretString("mango purple candle"), std::nullopt);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->text.view(), "the document");
    EXPECT_FALSE(back->has_bundle);

    EXPECT_EQ(recover(SecretString(text), SecretString("mango purple"), std::nullopt).error(),
              "Incorrect recovery answer.");
    EXPECT_EQ(recover(SecretString(text), SecretString("m"), std::nullopt).error(),
              "Incorrect recovery answer.");
}

TEST_F(Recovery, APersonalFileNeedsThePrivateKeyTwice) {
    const auto& key = test_key(2048);
    const std::string fp = parse_personal_public_key(key.spki_b64())->fingerprint;
    const std::string text =
        lock_with("Which pet?", "Rex", PersonalKeyLockInput{key.spki_b64(), true});
    EXPECT_EQ(recover(SecretString(text), SecretString("rex"), std::nullopt).error(),
              "Personal Private Key (" + fp + ") is required to decrypt recovery metadata.");
    Result<Unlocked> back =
        recover(SecretString(text), SecretString("REX"), SecretString(key.armor()));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->text.view(), "the document");
}

TEST_F(Recovery, QuestionAndAnswerBoundsAtLock) {
    const std::string two_byte_120(240, 'x');
    std::string accented;
    for (int i = 0; i < 120; ++i)
        accented += "\xC3\xA9";
    struct Row {
        const char* name;
        std::string question;
        std::string answer;
        std::string error;
    };
    const std::string question_error = "Enter a secret question between 3 and 240 characters.";
    const Row rows[] = {
        {"2 bytes", "ab", "ok", question_error},
        {"241 bytes", std::string(241, 'q'), "ok", question_error},
        {"121 two-byte characters", accented + "\xC3\xA9", "ok", question_error},
        {"one-letter answer", "Why?", " A ", "Enter a secret answer with at least 2 characters."},
        {"3 bytes", "Why", "ok", ""},
        {"120 two-byte characters", accented, "ok", ""},
    };
    for (const Row& row : rows) {
        Result<std::string> out =
            lock(SecretString("t"), password, {},
                 RecoveryInput{row.question, SecretString(row.answer)}, std::nullopt);
        EXPECT_EQ(out ? "" : out.error(), row.error) << row.name;
    }
}

std::string envelope_text(const std::vector<unsigned char>& bytes) {
    return base64::encode(bytes);
}

// A synthetic envelope: tag, iterations, question "Q?", then `rest` zero bytes, with the
// wrapped lengths r and o written where they belong.
std::vector<unsigned char> synthetic(std::string_view tag, std::uint32_t iterations,
                                     std::size_t total, std::size_t r, std::size_t o) {
    std::vector<unsigned char> bytes(tag.begin(), tag.end());
    const std::size_t shift = tag[6] == '3' ? 32 : 0;
    bytes.resize(8 + shift, 0);
    for (int s = 24; s >= 0; s -= 8)
        bytes.push_back(static_cast<unsigned char>(iterations >> s));
    bytes.push_back(0);
    bytes.push_back(2);
    bytes.push_back('Q');
    bytes.push_back('?');
    bytes.resize(total, 0);
    const std::size_t base = 16 + shift;
    const auto put16 = [&](std::size_t at, std::size_t v) {
        if (at + 1 < bytes.size()) {
            bytes[at] = static_cast<unsigned char>(v >> 8);
            bytes[at + 1] = static_cast<unsigned char>(v);
        }
    };
    put16(base + 84, r);
    put16(base + 86 + r, o);
    return bytes;
}

TEST_F(Recovery, RecoverChecksTheEnvelopeInOrder) {
    const std::string text = lock_with("Colour?", "blue");
    const std::string plain_locked = [] {
        Result<std::string> out = lock(SecretString("x"), password, {}, std::nullopt, std::nullopt);
        return *out;
    }();
    Result<SecretBytes> decoded = base64::decode(envelope_of(text));
    ASSERT_TRUE(decoded);
    const std::vector<unsigned char> real(decoded->begin(), decoded->end());
    std::vector<unsigned char> tampered = real;
    tampered[30] ^= 1; // inside the salt: the outer layer notices
    std::vector<unsigned char> bad_o = real;
    bad_o[21 + 86 + 256 + 2 + 100] ^= 1; // inside the wrapped O (question "Colour?")
    const std::string_view rc2{"GW++RC2\x01", 8}, rc3{"GW++RC3\x01", 8};

    struct Row {
        const char* name;
        std::string text;
        std::string answer;
        std::string error;
    };
    const auto line = [&](const std::string& envelope) {
        return with_recovery_line(text, "Recovery: " + envelope);
    };
    const Row rows[] = {
        {"not locked", "plain", "blue",
         "This file is not locked with Glyphwick++ Vezizodozizi +4."},
        {"no recovery line", plain_locked, "blue",
         "This locked file does not have a Secret Recovery Question configured."},
        {"empty recovery line", with_recovery_line(text, "Recovery:  "), "blue",
         "This locked file does not have a Secret Recovery Question configured."},
        {"blank answer", text, " \t", "Enter your secret recovery answer."},
        {"not base64", line("AAA*"), "blue", "Recovery metadata is corrupted."},
        {"13 bytes", line(envelope_text(std::vector<unsigned char>(13, 0))), "blue",
         "Recovery metadata is corrupted."},
        {"unknown tag", line(envelope_text(synthetic("GW++RC4\x01", 260'000, 700, 256, 256))),
         "blue", "Unsupported recovery metadata format."},
        {"tag 3 of 45 bytes", line(envelope_text(synthetic(rc3, 260'000, 45, 256, 256))), "blue",
         "Recovery metadata is corrupted."},
        {"iterations 99,999", line(envelope_text(synthetic(rc2, 99'999, 700, 256, 256))), "blue",
         "Invalid recovery derivation parameters."},
        {"646 + q bytes", line(envelope_text(synthetic(rc2, 260'000, 648, 256, 256))), "blue",
         "Recovery metadata is incomplete."},
        {"r of 300 on tag 2", line(envelope_text(synthetic(rc2, 260'000, 700, 300, 256))), "blue",
         "Invalid recovery vault key."},
        {"o of 255", line(envelope_text(synthetic(rc2, 260'000, 700, 256, 255))), "blue",
         "Invalid recovery vault envelope."},
        {"32 bytes after a wrapped o of 512",
         line(envelope_text(synthetic(rc3, 260'000, 1100, 512, 512))), "blue",
         "Invalid recovery vault envelope."},
        {"unwrappable R", line(envelope_text(synthetic(rc2, 260'000, 700, 256, 256))), "blue",
         "Could not unwrap recovery vault key."},
        {"changed wrapped O", line(envelope_text(bad_o)), "blue",
         "Could not unwrap recovery vault envelope."},
        {"changed envelope", line(envelope_text(tampered)), "blue",
         "Recovery metadata was modified or corrupted."},
        {"wrong answer", text, "green", "Incorrect recovery answer."},
    };
    for (const Row& row : rows) {
        Result<Unlocked> out =
            recover(SecretString(row.text), SecretString(row.answer), std::nullopt);
        ASSERT_FALSE(out) << row.name;
        EXPECT_EQ(out.error(), row.error) << row.name;
    }
}

TEST_F(Recovery, ARightAnswerOnADamagedBodyReportsTheBody) {
    std::string text = lock_with("Colour?", "blue");
    const std::size_t body = text.find('\n', text.find("\nRecovery: ") + 1) + 1;
    text[body + 500] = text[body + 500] == 'A' ? 'B' : 'A';
    EXPECT_EQ(recover(SecretString(text), SecretString("blue"), std::nullopt).error(),
              "This locked file was modified or corrupted.");
}

} // namespace
} // namespace gwpp::crypto4
