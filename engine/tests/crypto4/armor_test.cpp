/*
 * Covers the text armor around a locked file, from recognising and writing it to joining its
 * base64 body and parsing the binary container inside. The helpers build containers from
 * encode_header or from raw zero bytes, so a test can put one field just inside or outside its
 * bound. Expected errors are compared as whole sentences, which also fixes the order in which the
 * checks run.
 */
#include "crypto4/armor.hpp"
#include "crypto4/container.hpp"
#include "vault_keys/base64.hpp"

#include <gtest/gtest.h>

namespace gwpp::crypto4 {
namespace {

const std::string begin(begin_line), end(end_line);

TEST(LockedTest, LooksOnlyAtTheTrimmedEnds) {
    struct Row {
        const char* name;
        std::string text;
        bool locked;
    };
    // The begin line is matched as a prefix and the end line as a suffix once Unicode white space
    // is trimmed. U+3000 and U+0085 are white space and go; the byte-order mark and the zero-width
    // space are not, so they stay and hide the line.
    const Row rows[] = {
        {"armor lines", begin + "\n" + end, true},
        {"blanks around", " \n\t" + begin + "\nx\n" + end + "\n\xE3\x80\x80\xC2\x85", true},
        {"text on the begin line", begin + "tail\n" + end, true},
        {"text after the end line", begin + "\n" + end + "\nmore", false},
        {"byte-order mark first", "\xEF\xBB\xBF" + begin + "\n" + end, false},
        {"zero-width space last", begin + "\n" + end + "\xE2\x80\x8B", false},
        {"begin line only", begin, false},
        {"end line only", end, false},
        {"empty", "", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(is_locked(row.text), row.locked) << row.name;
}

TEST(Armor, WrapsBase64InLinesOf76) {
    EXPECT_EQ(wrap_base64_lines(""), "");
    EXPECT_EQ(wrap_base64_lines(std::string(76, 'A')), std::string(76, 'A'));
    // 153 is 2 * 76 + 1, so one character is left for a third line, and no line feed follows it.
    EXPECT_EQ(wrap_base64_lines(std::string(153, 'A')),
              std::string(76, 'A') + "\n" + std::string(76, 'A') + "\nA");
}

TEST(Armor, AssemblesTheLinesInOrderWithAFinalLineFeed) {
    ArmorFields fields;
    fields.version = 3;
    fields.key_id = "FP";
    fields.require_private_key = true;
    fields.recovery_base64 = "UkVD";
    // 60 zero bytes encode to 80 times "A", one full line of 76 and a rest of 4.
    const std::vector<unsigned char> zeros(60, 0), abc{'A', 'B', 'C'};
    EXPECT_EQ(assemble_locked_text(fields, zeros),
              begin +
                  "\nFormat: GWPP-CRYPTO4-V3\nCipher: 4D-IZER \xC2\xB7 Proprietary 4-Layer "
                  "Vault\nKey-ID: FP\nKey-Mode: 2FA-Required\nRecovery: UkVD\n" +
                  std::string(76, 'A') + "\nAAAA\n" + end + "\n");
    // Fields left at their defaults write no line at all: Key-ID, Key-Mode and Recovery are
    // missing from the expected text.
    ArmorFields plain;
    plain.version = 2;
    EXPECT_EQ(assemble_locked_text(plain, abc),
              begin +
                  "\nFormat: GWPP-CRYPTO4-V2\nCipher: 4D-IZER \xC2\xB7 Proprietary 4-Layer "
                  "Vault\nQUJD\n" +
                  end + "\n");
}

// A container of the given shape whose bytes after the header are all zero.
std::string container_text(std::uint8_t version, std::uint32_t iterations, std::size_t key_bytes,
                           std::size_t after_key, std::string_view extra_lines = "") {
    LockedFileHeader header;
    header.version = version;
    header.iterations = iterations;
    header.wrapped_key.assign(key_bytes, 0x5A);
    std::vector<unsigned char> bytes = encode_header(header);
    // The resize adds zero bytes after the wrapped key, so after_key is exactly the size of what
    // follows the header. The extra lines must bring their own line ends.
    bytes.resize(bytes.size() + after_key, 0);
    return begin + "\n" + std::string(extra_lines) + wrap_base64_lines(base64::encode(bytes)) +
           "\n" + end + "\n";
}

// Exactly n bytes, zero after the magic and its version byte, with the body on one unwrapped line.
// n must be at least the length of magic, because the copy does not check.
std::string text_of_bytes(std::size_t n, std::string_view magic = "GW++CR4\x01") {
    std::vector<unsigned char> bytes(n, 0);
    std::copy(magic.begin(), magic.end(), bytes.begin());
    return begin + "\n" + base64::encode(bytes) + "\n" + end;
}

// A long text's body is joined by the pool in units of whole lines; it must be the join of
// every inner line's share taken alone, whatever lands at the unit borders.
TEST(Armor, LongBodiesJoinAsEachLineAlone) {
    const std::string kinds[] = {"QUJD",
                                 "  QUJD\t",
                                 "\xC2\xA0QUJDQUJD\xE3\x80\x80",
                                 "QUJD\r",
                                 "",
                                 " \t ",
                                 "Format: GWPP-CRYPTO4-V1",
                                 "KEY-ID: ABC",
                                 "layers: 4",
                                 " Recovery: UkVD",
                                 "abcdef:gh",
                                 "Key-Mod: no",
                                 std::string((std::size_t{3} << 20) / 2, 'Q'),
                                 std::string(76, 'A')};
    std::vector<std::string> lines;
    std::size_t size = 0;
    for (std::size_t i = 0; size < (std::size_t{9} << 20); ++i) {
        // Even and odd i pick entries seven apart, and i / 13 moves the pair on by one every 13
        // lines. i = 65 gives 455 + 5 = 460, and 460 % 14 = 12, the line of 1.5 MiB; six of those
        // carry the size past 9 MiB.
        const std::string& line = kinds[(i * 7 + i / 13) % std::size(kinds)];
        lines.push_back(line);
        size += line.size() + 1;
    }
    lines.push_back(""); // the inner lines end in a line feed
    std::string text = " \n" + begin + "\n", expected;
    for (const std::string& line : lines) {
        text += line + "\n";
        // The reference sends each line through body_text on its own, so lines that add nothing
        // must still succeed with an empty body.
        expected += *body_text(begin + "\n" + line + "\n" + end);
    }
    text += end + "\n\xC2\xA0";
    Result<std::string> body = body_text(text);
    ASSERT_TRUE(body);
    // Compared as a bool, so a failure prints the two sizes and not megabytes of base64.
    EXPECT_TRUE(*body == expected) << body->size() << " " << expected.size();

    // Text on the begin line is not part of the body, however long it is, so nothing is left
    // between the two marks. The same run on a line of its own comes back whole.
    EXPECT_EQ(body_text(begin + std::string(std::size_t{5} << 20, 'A') + "\n" + end).error(),
              incomplete);
    EXPECT_EQ(*body_text(begin + "\n" + std::string(std::size_t{5} << 20, 'A') + "\n" + end),
              std::string(std::size_t{5} << 20, 'A'));
}

TEST(ParseLockedFile, ChecksTheBoundsInOrder) {
    // Success is mapped to an empty string in the loop below, so this stands for no error.
    const std::string ok = "";
    const std::string short_text = "This locked file is incomplete or corrupted.";
    const std::string magic = "Unsupported Glyphwick++ Vezizodozizi +4 file header.";
    const std::string iterations = "Unsupported key derivation parameters in locked file.";
    const std::string vault = "This locked file has an invalid RSA-2048 vault header.";
    const std::string damaged =
        "This locked file is damaged or not a valid Glyphwick++ Vezizodozizi +4 archive.";
    struct Row {
        const char* name;
        std::string text;
        std::string error;
    };
    // Each bound is tried from both sides where it has two. "QUJD*" would be far too short, yet it
    // is called damaged, so decoding fails before the size is looked at. 129 bytes are incomplete
    // while 130 get as far as the magic, and version 3 still calls 162 incomplete. Iterations run
    // from 100,000 to 2,000,000 inclusive. Version 3 takes wrapped keys of 256 and 512 bytes but
    // not 255 or 513, while version 1 refuses 512. After the key, 16 bytes are refused and 17
    // accepted.
    const Row rows[] = {
        {"two lines", begin + "\n" + end, short_text},
        {"only header lines", begin + "\nFORMAT: x\nlayers: 4\n  \nkey-mode: y\n" + end,
         short_text},
        {"not base64", begin + "\nQUJD*\n" + end, damaged},
        {"129 bytes", text_of_bytes(129), short_text},
        {"130 bytes, bad magic", text_of_bytes(130, "GW++CR5\x01"), magic},
        {"version 4", text_of_bytes(130, "GW++CR4\x04"), magic},
        {"version 3 of 162 bytes", text_of_bytes(162, "GW++CR4\x03"), short_text},
        {"iterations 99,999", container_text(1, 99'999, 256, 17), iterations},
        {"iterations 2,000,001", container_text(2, 2'000'001, 256, 17), iterations},
        {"iterations 100,000", container_text(1, 100'000, 256, 17), ok},
        {"iterations 2,000,000", container_text(1, 2'000'000, 256, 17), ok},
        {"v1 key of 512", container_text(1, 210'000, 512, 17), vault},
        {"v2 key of 255", container_text(2, 210'000, 255, 17), vault},
        {"v3 key of 512", container_text(3, 210'000, 512, 17), ok},
        {"v3 key of 513", container_text(3, 210'000, 513, 17), vault},
        {"v3 key of 255", container_text(3, 210'000, 255, 17), vault},
        {"16 bytes after the key", container_text(1, 210'000, 256, 16), vault},
        {"v3 with nothing after the key", container_text(3, 210'000, 256, 0), vault},
        {"header lines in any case, CRLF",
         container_text(1, 210'000, 256, 17, "format: X\r\nCIPHER: y\r\nRecovery: QUJD\r\n"), ok},
    };
    for (const Row& row : rows) {
        Result<LockedFile> file = parse_locked_file(row.text);
        EXPECT_EQ(file ? "" : file.error(), row.error) << row.name;
    }
}

TEST(ParseLockedFile, HandsBackTheFieldsAndTheHeaderAsAdditionalData) {
    LockedFileHeader header;
    header.version = 3;
    header.flags = flag_bundle | flag_require_private_key;
    // Each field gets its own fill value, so a parser that swapped two of them would be noticed.
    header.key_digest.fill(7);
    header.salt.fill(1);
    header.n1.fill(2);
    header.iv2.fill(3);
    header.n3.fill(4);
    header.n4.fill(5);
    header.wrapped_key.assign(256, 6);
    std::vector<unsigned char> bytes = encode_header(header);
    EXPECT_EQ(bytes.size(), 387u);
    // bytes already holds the version 3 encoding, so this change affects only the size check
    // below: the version 1 header is 33 bytes shorter for the same key.
    header.version = 1;
    EXPECT_EQ(encode_header(header).size(), 354u);
    // These 48 bytes take the place of the sealed data; nothing is decrypted here.
    bytes.insert(bytes.end(), 48, 9);
    // Uneven line lengths still read.
    const std::string b64 = base64::encode(bytes);
    // Ten characters are not a multiple of four, so the lines have to be joined before base64 is
    // decoded. The blanks after the body line must be dropped too.
    const std::string text =
        "\n  " + begin + "\n" + b64.substr(0, 10) + "\n" + b64.substr(10) + "  \n" + end + "\n\n";
    Result<LockedFile> file = parse_locked_file(text);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->header.version, 3);
    EXPECT_EQ(file->header.flags, 3);
    EXPECT_EQ(file->header.key_digest[31], 7);
    // The iterations were not set above, so this is the header's default value surviving the round
    // trip.
    EXPECT_EQ(file->header.iterations, 210'000u);
    EXPECT_EQ(file->header.n4[0], 5);
    EXPECT_EQ(file->header.wrapped_key.size(), 256u);
    // The header ends right after the wrapped key, at byte 387, and sealed() begins there and runs
    // to the end.
    EXPECT_EQ(file->header_bytes().size(), 387u);
    EXPECT_EQ(std::vector<unsigned char>(file->sealed().begin(), file->sealed().end()),
              std::vector<unsigned char>(48, 9));
}

} // namespace
} // namespace gwpp::crypto4
