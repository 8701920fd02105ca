/*
 * Locks and unlocks texts in-process, and holds fixed the layout of the result, the order of the
 * checks and the exact sentence for each refusal. Locked samples mostly come from locked(), and
 * parse_locked_file opens them so that header fields and sizes can be compared. For damage tests
 * flipped() changes one bit of the container at a given offset and wraps it in armor again, so
 * those offsets must follow the container layout. App key material has to exist before the first
 * lock, which the fixture arranges once for its suite.
 */
#include "app_material.hpp"
#include "crypto4/armor.hpp"
#include "crypto4/container.hpp"
#include "crypto4/crypto4.hpp"
#include "crypto4/image_cards.hpp"
#include "crypto4/personal_key.hpp"
#include "crypto4/unlock_succeeds.hpp"
#include "test_keys.hpp"
#include "vault_keys/base64.hpp"

#include <gtest/gtest.h>

namespace gwpp::crypto4 {
namespace {

using testing::test_key;

const SecretString password("correct horse");
// The two sentences mark two stages: the modified one means that the locked data failed its check
// whatever the password, while this one appears only when that check passed and the password
// didn't fit.
const std::string wrong_password = "Incorrect password or corrupted locked file.";
const std::string modified = "This locked file was modified or corrupted.";

// The defaults pass the card filter, so a test only names the value it wants to spoil. The
// position is always 7, which the round-trip test looks for.
ImageCardPayload card(std::string_view id, std::string_view src = "data:image/png;base64,AA",
                      double width = 320) {
    return {SecretString(id), 7, SecretString(src), width};
}

class LockUnlock : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensure_app_key_material(); }
};

// Throws instead of returning an error, so callers can use the string directly; GoogleTest reports
// the exception as a failure of the running test. Tests that expect a refusal call lock()
// themselves.
std::string locked(const std::string& text, const ImageCards& cards = {},
                   const std::optional<PersonalKeyLockInput>& personal = std::nullopt,
                   const std::optional<RecoveryInput>& recovery = std::nullopt) {
    Result<std::string> out = lock(SecretString(text), password, cards, recovery, personal);
    if (!out) throw std::runtime_error(out.error());
    return *out;
}

// Returns only lines that end in a newline: "a\nb" gives just "a". Locked text ends in a newline,
// so its last entry is the end line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t cut; (cut = text.find('\n', at)) != std::string::npos; at = cut + 1)
        lines.push_back(text.substr(at, cut - at));
    return lines;
}

TEST_F(LockUnlock, EachVersionRoundTrips) {
    const auto& key = test_key(2048);
    const PersonalKeyLockInput personal{key.spki_b64(), false};
    const PersonalKeyLockInput demanded{key.spki_b64(), true};
    const std::string fp = parse_personal_public_key(key.spki_b64())->fingerprint;
    // The third card's src is not an image data URL, so only a and b survive the filter, which is
    // where the count of 2 below comes from.
    const ImageCards cards{card("a"), card("b", "data:image/"), card("c", "http://x", 1)};
    struct Row {
        const char* name;
        ImageCards cards;
        std::optional<PersonalKeyLockInput> personal;
        int version;
        int flags;
        std::vector<std::string> header_lines;
    };
    // The version follows from the content: 1 for text alone, 2 once a card survives the filter, 3
    // with a personal key, with or without cards. Flags stay 0 in version 2 even though it has
    // cards; in version 3, a demanded key together with cards gives 3. A key of white space counts
    // as none, even when it is marked as demanded.
    const Row rows[] = {
        {"plain", {}, std::nullopt, 1, 0, {}},
        {"all cards filtered", {card("", "data:image/x")}, std::nullopt, 1, 0, {}},
        {"white-space key is none", {}, PersonalKeyLockInput{" \n", true}, 1, 0, {}},
        {"cards", cards, std::nullopt, 2, 0, {}},
        {"personal key", {}, personal, 3, 0, {"Key-ID: " + fp, "Key-Mode: Personal-Vault"}},
        {"personal key and cards",
         cards,
         demanded,
         3,
         3,
         {"Key-ID: " + fp, "Key-Mode: 2FA-Required"}},
    };
    // The euro sign takes three bytes in UTF-8 and the text ends in a newline; both must come back
    // unchanged.
    const std::string text = "line one\nzwei \xE2\x82\xAC\n";
    for (const Row& row : rows) {
        const std::string out = locked(text, row.cards, row.personal);
        const std::vector<std::string> lines = lines_of(out);
        ASSERT_TRUE(out.ends_with(std::string(end_line) + "\n")) << row.name;
        EXPECT_EQ(lines[0], begin_line) << row.name;
        EXPECT_EQ(lines[1], "Format: GWPP-CRYPTO4-V" + std::to_string(row.version)) << row.name;
        EXPECT_EQ(lines[2], cipher_line) << row.name;
        for (std::size_t i = 0; i < row.header_lines.size(); ++i)
            EXPECT_EQ(lines[3 + i], row.header_lines[i]) << row.name;
        // The body starts after the begin, format and cipher lines and any key lines: index 3
        // without a personal key, 5 with one.
        const std::size_t body_from = 3 + row.header_lines.size();
        // Leaves out the last two lines, the end line and the final body line, which may be
        // shorter than 76. Adding 2 to i rather than subtracting it from the unsigned size avoids
        // a wrap below zero.
        for (std::size_t i = body_from; i + 2 < lines.size(); ++i)
            EXPECT_EQ(lines[i].size(), 76u) << row.name << " line " << i;

        Result<LockedFile> file = parse_locked_file(out);
        ASSERT_TRUE(file) << row.name;
        EXPECT_EQ(file->header.version, row.version) << row.name;
        EXPECT_EQ(file->header.flags, row.flags) << row.name;
        EXPECT_EQ(file->header.iterations, 210'000u) << row.name;
        // Both sizes hold for a 256-byte wrapped key. 354 is therefore also the offset of the
        // first body byte in versions 1 and 2, which the damage tests rely on.
        EXPECT_EQ(file->header_bytes().size(), row.version == 3 ? 387u : 354u) << row.name;

        // The version is asked as well because the white-space row has a personal input but still
        // gives version 1. For versions 1 and 2 a private key is ignored, even one that is
        // nonsense.
        const std::optional<SecretString> private_key =
            row.personal && row.version == 3 ? std::optional(SecretString(key.armor()))
                                             : std::optional(SecretString("ignored for v1/v2"));
        Result<Unlocked> back = unlock(SecretString(out), password, private_key);
        ASSERT_TRUE(back) << row.name << ": " << back.error();
        EXPECT_EQ(back->text.view(), text) << row.name;
        // Uses the same filter as the lock, so a row whose cards are all dropped expects no bundle
        // at all.
        const bool bundle = !collect_image_cards(row.cards).empty();
        EXPECT_EQ(back->has_bundle, bundle) << row.name;
        ASSERT_EQ(back->image_cards.size(), bundle ? 2u : 0u) << row.name;
        if (bundle) {
            EXPECT_EQ(back->image_cards[1].id, "b");
            EXPECT_EQ(back->image_cards[1].src, "data:image/");
            EXPECT_EQ(back->image_cards[1].position, 7u);
            EXPECT_EQ(back->image_cards[1].width, 320);
        }
    }
}

TEST_F(LockUnlock, AnEmptyTextLocksToA48ByteBody) {
    Result<LockedFile> file = parse_locked_file(locked(""));
    ASSERT_TRUE(file);
    // With no text to seal, all 48 bytes are overhead.
    EXPECT_EQ(file->sealed().size(), 48u);
    EXPECT_EQ(unlock_succeeds(SecretString(locked("")), password)->view(), "");
}

TEST_F(LockUnlock, TwoLocksDifferAndLeadingBlanksStillUnlock) {
    const std::string a = locked("same"), b = locked("same");
    // The same text under the same password must not give the same output, so no test can compare
    // a locked text with a stored one.
    EXPECT_NE(a, b);
    // Blank lines before and after the armor are ignored.
    EXPECT_EQ(unlock_succeeds(SecretString("\n  \n" + a + "\n\n"), password)->view(), "same");
}

// The filter settles an id at its first card: "dup" starts with a bad src, and the good card after
// it is dropped as well. "data:image/" alone is just long enough, while "data:image" lacks the
// slash. The width must be finite and above zero, so 1e-300 stays, and infinity needs more than a
// test for being positive.
TEST(ImageCardFilter, TheFirstCardOfAnIdDecides) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const ImageCards cards{card("dup", "http://not-an-image"),
                           card("dup"),
                           card(""),
                           card("short", "data:image"),
                           card("exact", "data:image/"),
                           card("zero", "data:image/png", 0),
                           card("negative", "data:image/png", -1),
                           card("nan", "data:image/png", nan),
                           card("inf", "data:image/png", inf),
                           card("tiny", "data:image/png", 1e-300)};
    std::vector<std::string> kept;
    for (const ImageCardPayload& c : collect_image_cards(cards))
        kept.emplace_back(c.id.view());
    EXPECT_EQ(kept, (std::vector<std::string>{"exact", "tiny"}));
}

TEST_F(LockUnlock, RefusesWithItsSentences) {
    const auto& key = test_key(2048);
    const std::string v1 = locked("x");
    const std::string v3 = locked("x", {}, PersonalKeyLockInput{key.spki_b64(), false});
    const std::string fp = parse_personal_public_key(key.spki_b64())->fingerprint;
    // A second key of the same size, so that only its fingerprint can tell it from the right one.
    const auto& other = test_key(2048, 1);
    const std::string other_fp = parse_personal_public_key(other.spki_b64())->fingerprint;
    const std::string bom = "\xEF\xBB\xBF";

    struct LockRow {
        const char* name;
        std::string text;
        std::string password;
        std::optional<PersonalKeyLockInput> personal;
        std::optional<RecoveryInput> recovery;
        std::string error;
    };
    // The locked text has blanks in front and must still be recognised as locked. The question "
    // ab " is four characters long, but only two count once the blanks around it are gone, which
    // is below the limit of 3.
    const LockRow lock_rows[] = {
        {"empty password", "x", "", std::nullopt, std::nullopt,
         "Enter a password to lock this file."},
        {"already locked", "  " + v1, "p", std::nullopt, std::nullopt,
         "This file is already locked with Glyphwick++ Vezizodozizi +4."},
        {"bad personal key", "x", "p", PersonalKeyLockInput{"AAAA", false}, std::nullopt,
         "Invalid Personal Vault RSA public key."},
        {"short question", "x", "p", std::nullopt, RecoveryInput{" ab ", SecretString("an")},
         "Enter a secret question between 3 and 240 characters."},
    };
    for (const LockRow& row : lock_rows) {
        Result<std::string> out = lock(SecretString(row.text), SecretString(row.password), {},
                                       row.recovery, row.personal);
        ASSERT_FALSE(out) << row.name;
        EXPECT_EQ(out.error(), row.error) << row.name;
    }

    struct UnlockRow {
        const char* name;
        std::string text;
        std::string password;
        std::optional<SecretString> private_key;
        std::string error;
    };
    // The version 3 rows use a wrong password, yet their errors speak of the private key, so the
    // key is checked first. A trailing blank makes a password wrong, as it is not trimmed. A
    // byte-order mark, unlike blanks, is not skipped before the begin line.
    const UnlockRow unlock_rows[] = {
        {"empty password", v1, "", std::nullopt, "Enter the password to unlock this file."},
        {"not locked", "plain", "p", std::nullopt,
         "This file is not locked with Glyphwick++ Vezizodozizi +4."},
        {"byte-order mark", bom + v1, "p", std::nullopt,
         "This file is not locked with Glyphwick++ Vezizodozizi +4."},
        {"wrong password", v1, "correct horse ", std::nullopt, wrong_password},
        {"v3 without a key", v3, "p", std::nullopt,
         "Personal Private Key (" + fp + ") is required to unlock this file."},
        {"v3 with a blank key", v3, "p", SecretString(" \n"),
         "Personal Private Key (" + fp + ") is required to unlock this file."},
        {"v3 with another key", v3, "p", SecretString(other.pem()),
         "Wrong Personal Private Key: expected " + fp + ", got " + other_fp + "."},
        {"v3 with a bad key", v3, "p", SecretString("%%%"),
         "The provided Private Key is not valid PKCS#8 or Glyphwick++ key armor."},
    };
    for (const UnlockRow& row : unlock_rows) {
        Result<Unlocked> out =
            unlock(SecretString(row.text), SecretString(row.password), row.private_key);
        ASSERT_FALSE(out) << row.name;
        EXPECT_EQ(out.error(), row.error) << row.name;
    }
}

// Rewrites the container of a locked text with one byte flipped at `offset` from the start
// (or from the end when negative).
std::string flipped(const std::string& text, long offset) {
    Result<LockedFile> file = parse_locked_file(text);
    SecretBytes bytes = file->bytes;
    // For -1 the unsigned sum wraps round to size - 1, the last byte. XOR with 1 always changes
    // the byte, whatever its value.
    bytes[offset >= 0 ? static_cast<std::size_t>(offset) : bytes.size() + offset] ^= 0x01;
    ArmorFields fields;
    // Only the version is carried over, so that the format line agrees with the header. The key
    // lines of a version 3 text are not filled in.
    fields.version = file->header.version;
    return assemble_locked_text(fields, bytes);
}

TEST_F(LockUnlock, EveryChangeIsCaughtBeforeThePasswordIsTried) {
    const std::string v2 = locked("secret", {card("a")});
    struct Row {
        const char* name;
        long offset;
        std::string error;
    };
    // The offsets follow the header: the salt begins at 12, the first nonce 32 bytes later at 44,
    // then come 56, 72 and 84, and the body begins at 354. A damaged wrapped key gets its own
    // sentence because unwrapping fails before the other check can be made.
    const Row rows[] = {
        {"iteration count", 11, modified},
        {"salt", 12, modified},
        {"layer-1 nonce", 44, modified},
        {"layer-2 vector", 56, modified},
        {"layer-3 nonce", 72, modified},
        {"layer-4 nonce", 84, modified},
        {"wrapped key", 200, "This file could not be unwrapped by this Glyphwick++ vault key."},
        {"first body byte", 354, modified},
        {"last tag byte", -1, modified},
    };
    for (const Row& row : rows) {
        // The password is wrong as well, so an answer that speaks of damage shows that the
        // password had no say in it.
        Result<Unlocked> out =
            unlock(SecretString(flipped(v2, row.offset)), SecretString("wrong too"), std::nullopt);
        ASSERT_FALSE(out) << row.name;
        EXPECT_EQ(out.error(), row.error) << row.name;
    }
}

// A long file's keys are derived beside the outer layer: the outcomes keep their order.
TEST_F(LockUnlock, LongFilesRefuseInTheSameOrder) {
    // 5 MiB, or 5,242,880 characters; the newlines set below break it into lines of 60 letters.
    std::string text(std::size_t{5} << 20, 'a');
    for (std::size_t i = 0; i < text.size(); i += 61)
        text[i] = '\n';
    const std::string v1 = locked(text);
    struct Row {
        const char* name;
        std::string locked;
        std::string password;
        std::string error;
    };
    // The first row is wrong in two ways and must report the damage, although the keys for the
    // password may already be in the making by then.
    const Row rows[] = {
        {"changed body, wrong password", flipped(v1, 354), "wrong", modified},
        {"changed tag", flipped(v1, -1), password.view().data(), modified},
        {"wrong password", v1, "wrong", wrong_password},
    };
    for (const Row& row : rows) {
        Result<Unlocked> out =
            unlock(SecretString(row.locked), SecretString(row.password), std::nullopt);
        ASSERT_FALSE(out) << row.name;
        EXPECT_EQ(out.error(), row.error) << row.name;
    }
    Result<Unlocked> out = unlock(SecretString(v1), password, std::nullopt);
    ASSERT_TRUE(out);
    // EXPECT_EQ would print both 5 MiB texts on a mismatch.
    EXPECT_TRUE(out->text.view() == text);
}

// The derivation inputs read from the front of the body alone are those of the full reader,
// and nothing is read from a front that the full reader would refuse.
TEST_F(LockUnlock, KeyInputsPeekedFromTheFrontMatchTheHeader) {
    const auto& key = test_key(2048);
    for (const std::string& text : {locked("x"), locked("x", {card("a")}),
                                    locked("x", {}, PersonalKeyLockInput{key.spki_b64(), true})}) {
        // The blanks in front check that the short reader skips them as the full one does.
        std::optional<LockedFileHeader> front = peek_key_inputs("\n " + text);
        Result<LockedFile> file = parse_locked_file(text);
        ASSERT_TRUE(front && file);
        EXPECT_EQ(front->version, file->header.version);
        EXPECT_EQ(front->iterations, file->header.iterations);
        EXPECT_EQ(front->salt, file->header.salt);
        EXPECT_EQ(front->n1, file->header.n1);
        EXPECT_EQ(front->iv2, file->header.iv2);
        EXPECT_EQ(front->n3, file->header.n3);
    }
    const std::string v1 = locked("x");
    const std::vector<std::string> lines = lines_of(v1);
    EXPECT_FALSE(peek_key_inputs(lines[0] + "\n" + lines[3].substr(0, 100) + "\n" + lines.back()));
    // One changed bit at byte 0 or byte 8 must give no result, rather than inputs that would start
    // a useless derivation.
    EXPECT_FALSE(peek_key_inputs(flipped(v1, 0)));
    EXPECT_FALSE(peek_key_inputs(flipped(v1, 8)));
}

TEST_F(LockUnlock, AChangedWrappedKeyNamesThePersonalKey) {
    const auto& key = test_key(2048);
    const std::string v3 = locked("x", {}, PersonalKeyLockInput{key.spki_b64(), false});
    const std::string fp = parse_personal_public_key(key.spki_b64())->fingerprint;
    // Both the password and the private key are right here, so the failure can only come from the
    // changed byte in the wrapped key. The sentence still names the key, although flipped() leaves
    // its ID out of the armor.
    EXPECT_EQ(unlock(SecretString(flipped(v3, 200)), password, SecretString(key.pem())).error(),
              "This file could not be unwrapped by Personal Private Key " + fp + ".");
}

TEST_F(LockUnlock, APersonalKeyOf4096BitsWrapsTo512Bytes) {
    const auto& key = test_key(4096);
    const std::string out = locked("big key", {}, PersonalKeyLockInput{key.spki_b64(), false});
    // RSA output is as long as the modulus: 4096 / 8 = 512 bytes, twice that of the 2048-bit keys
    // used elsewhere. The body therefore starts 256 bytes later, and offsets such as 354 don't
    // apply to this file.
    EXPECT_EQ(parse_locked_file(out)->header.wrapped_key.size(), 512u);
    Result<Unlocked> back = unlock(SecretString(out), password, SecretString(key.pem()));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->text.view(), "big key");
}

} // namespace
} // namespace gwpp::crypto4
