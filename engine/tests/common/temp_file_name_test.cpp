/*
 * Checks that temporary_file_name joins prefix, name and suffix, and cuts only the name, at a
 * character border, when the whole would pass 255 bytes.
 */
#include "common/temp_file_name.hpp"

#include <gtest/gtest.h>
#include <string>

namespace gwpp {
namespace {

TEST(TemporaryFileName, KeepsPrefixAndSuffixAndShortensTheNameBetweenCharacters) {
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    std::string euros;
    for (int i = 0; i < 85; ++i)
        euros += euro; // 255 bytes
    struct Row {
        const char* label;
        std::string name;
        std::string expected;
    };
    // The prefix takes 10 bytes and the suffix 13, which leaves 255 - 23 = 232 for the name.
    const Row rows[] = {
        {"short", "notes.txt", ".gwpp-tmp-notes.txt-0123456789ab"},
        {"exactly fits", std::string(232, 'a'),
         ".gwpp-tmp-" + std::string(232, 'a') + "-0123456789ab"},
        {"one over", std::string(233, 'a'), ".gwpp-tmp-" + std::string(232, 'a') + "-0123456789ab"},
        {"longest legal", std::string(255, 'a'),
         ".gwpp-tmp-" + std::string(232, 'a') + "-0123456789ab"},
        // 232 bytes of room hold 77 whole characters (231 bytes), not a part of the 78th.
        {"multi-byte", euros, ".gwpp-tmp-" + euros.substr(0, 231) + "-0123456789ab"},
    };
    for (const Row& row : rows) {
        const std::string got = temporary_file_name(".gwpp-tmp-", row.name, "-0123456789ab");
        EXPECT_EQ(got, row.expected) << row.label;
        // The limit is an upper bound, not a target: the multi-byte row comes to 10 + 231 + 13 =
        // 254 bytes.
        EXPECT_LE(got.size(), 255u) << row.label;
    }
}

} // namespace
} // namespace gwpp
