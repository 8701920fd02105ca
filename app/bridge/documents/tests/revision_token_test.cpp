/*
 * Checks three helpers against fixed expectations: the token that tells one state of a file from
 * another, the hex digest of a text, and the compact JSON writer. The token tests first feed a
 * hand-filled stat record, then real files in a temporary folder, where they split the token to
 * see which fields moved. The JSON tests compare the writer with nlohmann's dump() byte for byte,
 * then give it text and numbers it has to refuse.
 */
#include "base/tests/temp_folder.hpp"
#include "bridge/documents/json_text.hpp"
#include "bridge/documents/revision_token.hpp"
#include "bridge/documents/text_key.hpp"

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace gwpp::documents {
namespace {

using testing::TempFolder;
using testing::writeBytes;

// Splits at each colon and adds the remainder after the last one, so "1:2:3" gives three parts and
// a token without a colon gives one.
std::vector<std::string> fields(const std::string& token) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t colon; (colon = token.find(':', start)) != std::string::npos;
         start = colon + 1)
        parts.push_back(token.substr(start, colon - start));
    parts.push_back(token.substr(start));
    return parts;
}

// The two entries are access time and modification time, both with zero nanoseconds. The change
// time can't be set this way; the system moves it by itself. A failed assertion here leaves this
// helper only, not the test that called it.
void setTimes(const std::string& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(RevisionToken, FieldsInOrder) {
    struct stat status {};
    status.st_dev = 1;
    status.st_ino = 2;
    status.st_size = 3;
    status.st_mtim = {4, 5};
    status.st_ctim = {6, 7};
    EXPECT_EQ(revisionToken(status), "1:2:3:4:5:6:7");
    // All bits set must print as the unsigned 18446744073709551615 and not as -1, while seconds
    // before 1970 keep their minus sign.
    status.st_dev = dev_t(0xFFFFFFFFFFFFFFFFull);
    status.st_mtim = {-4, 5};
    EXPECT_EQ(revisionToken(status), "18446744073709551615:2:3:-4:5:6:7");
}

TEST(RevisionToken, ChangesWithTheFile) {
    TempFolder folder;
    const std::string path = folder.file("a.txt");
    writeBytes(path, "abc");
    setTimes(path, 1000);
    const auto first = currentRevision(path);
    ASSERT_TRUE(first);

    writeBytes(path, "abcd");
    setTimes(path, 2000);
    const auto appended = currentRevision(path);
    ASSERT_TRUE(appended);
    // Device and inode must stay, so the rewrite has to reuse the existing file. Size goes from 3
    // to 4 and the modification seconds from 1000 to 2000.
    const auto a = fields(*first), b = fields(*appended);
    ASSERT_EQ(a.size(), 7u);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_NE(a[2], b[2]);
    EXPECT_NE(a[3], b[3]);

    // Same size and times, but a new file renamed into place: the inode moves.
    const std::string other = folder.file("b.txt");
    // Both files exist at once before the rename, so their inodes are bound to differ. Deleting
    // the first and creating it again could reuse the number.
    writeBytes(other, "abcd");
    setTimes(other, 2000);
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    EXPECT_NE(fields(*currentRevision(path))[1], b[1]);

    EXPECT_EQ(currentRevision(folder.file("missing")), std::nullopt);
    EXPECT_TRUE(currentRevision(folder.path().string())); // a folder has a token too
}

TEST(TextKey, Sha256Hex) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A character of three bytes still gives 32 digest bytes, written as 64 hex digits.
    EXPECT_EQ(sha256Hex("\xE2\x82\xAC").size(), 64u);
}

TEST(JsonText, CompactOrFails) {
    // In nlohmann's initializer lists, pairs that each start with a string become an object;
    // {true, nullptr} doesn't start with one and becomes an array.
    EXPECT_EQ(*jsonText({{"a", 1}, {"b", {true, nullptr}}}), R"({"a":1,"b":[true,null]})");
    EXPECT_FALSE(jsonText({{"a", "\xC3"}}).ok());
    // dump() would write null for a number that isn't finite. Here the whole call must fail, also
    // when the number sits inside an array or, as in the next check, a nested object.
    EXPECT_FALSE(jsonText({{"a", {1.5, std::nan("")}}}).ok());
    EXPECT_FALSE(jsonText({{"a", {{"b", -HUGE_VAL}}}}).ok());
}

// The fast writer gives the general writer's bytes, and fails where it throws.
TEST(JsonText, SameBytesAsTheGeneralWriter) {
    // Holds each ASCII byte from 0x01 to 0x7F once. Zero is tested in a string of its own, built
    // with an explicit length because it would otherwise end the literal.
    std::string every;
    for (int byte = 1; byte < 0x80; ++byte)
        every += static_cast<char>(byte);
    const std::string texts[] = {
        "",
        "plain words, longer than one eight-byte step",
        std::string("\0\x01\x1f\x7f", 4),
        every,
        "quote \" and backslash \\ at odd places\"\\",
        "tab\tline\nfeed\rform\fback\b",
        "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBF \xF4\x8F\xBF\xBF",
        std::string(1000, 'x') + "\xE6\x97\xA5\n" + std::string(13, 'y'),
    };
    for (const auto& text : texts) {
        // The text serves as key, as value and as a deeper value, so escaping is compared in all
        // three places. The "k" in front keeps the key from being empty.
        const nlohmann::json value = {{"k" + text, {text, 1, -2.5, 1e300, false, nullptr}},
                                      {"n", {{"deep", {{"er", text}}}}}};
        EXPECT_EQ(*jsonText(value), value.dump()) << text;
    }
    // Covers stray and missing continuation bytes, overlong forms (C0 80, E0 9F BF, F0 8F BF BF),
    // a surrogate (ED A0 80) and values past U+10FFFF (F4 90 80 80). The last entry puts the bad
    // sequence after nine ASCII bytes, beyond a first step of eight.
    const std::string invalid[] = {
        "\x80",
        "\xC0\x80",
        "\xC1\xBF",
        "\xC3",
        "\xE0\x9F\xBF",
        "\xED\xA0\x80",
        "\xE2\x82",
        "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xFF",
        std::string(9, 'a') + "\xE2\x28\xA1",
    };
    for (const auto& text : invalid) {
        // Bad bytes must be refused in a value and in a key alike, and dump() must throw on the
        // same text, which keeps the two writers in agreement.
        EXPECT_FALSE(jsonText({{"a", text}}).ok()) << text;
        EXPECT_FALSE(jsonText({{text, 1}}).ok()) << text;
        EXPECT_THROW((void)nlohmann::json(text).dump(), nlohmann::json::exception) << text;
    }
}

} // namespace
} // namespace gwpp::documents
