// Strict UTF-8 and the White_Space trim.
#include "wire/unicode.hpp"

#include <gtest/gtest.h>
#include <string>

namespace gwpp {
namespace {

// Accepted rows reach the top code point, U+10FFFF, and one just above it is refused.
TEST(Unicode, StrictUtf8) {
    struct Row {
        std::string bytes;
        bool valid;
        const char* name;
    };
    // The overlong rows spell the slash, 0x2F, in more bytes than it needs, and ED A0 80 would
    // decode to U+D800. The lone continuation byte follows eight ASCII bytes, so a check that
    // passes over ASCII in blocks must still look at what is left.
    const Row rows[] = {
        {"plain ascii text, long enough for the fast path", true, "ascii"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, "two, three and four bytes"},
        {"\xF4\x8F\xBF\xBF", true, "U+10FFFF"},
        {"\xEF\xBB\xBF", true, "byte order mark"},
        {"\xC0\xAF", false, "overlong two"},
        {"\xE0\x80\xAF", false, "overlong three"},
        {"\xF0\x80\x80\xAF", false, "overlong four"},
        {"\xED\xA0\x80", false, "surrogate"},
        {"\xF4\x90\x80\x80", false, "above U+10FFFF"},
        {"\xE2\x82", false, "cut short"},
        {"abcdefgh\x80", false, "lone continuation after the fast path"},
        {"\xFF\xFE", false, "FF FE"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(valid_utf8(row.bytes), row.valid) << row.name;
}

TEST(Unicode, TrimsWhiteSpaceOnly) {
    // Spaces of one, two and three bytes are removed at the ends, while the one between the
    // letters stays.
    EXPECT_EQ(trim_unicode_white_space(" \t\n\xE3\x80\x80 a b\xC2\xA0\xE2\x80\xA8"), "a b");
    EXPECT_EQ(trim_unicode_white_space("\xE2\x80\x8B"
                                       "x"),
              "\xE2\x80\x8B"
              "x"); // ZWSP is not
    // U+0085, vertical tab and form feed all count as white space, so nothing is left.
    EXPECT_EQ(trim_unicode_white_space("\xC2\x85\x0B\x0C"), "");
    EXPECT_EQ(trim_unicode_white_space("\xC3\xA9"), "\xC3\xA9");
}

} // namespace
} // namespace gwpp
