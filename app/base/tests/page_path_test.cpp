/*
 * Checks that pathForPage turns any file name into valid UTF-8 and that pathFromPage restores the
 * exact bytes. A fixed table pins the page form, and random names test the round trip. Each
 * invalid byte becomes U+FFFD followed by a variation selector that carries its value.
 */
#include "base/page_path.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

namespace gwpp::base {
namespace {

const std::string fffd = "\xEF\xBF\xBD";
// The selector is U+E0100 plus the byte less 0x80, so 0xC3 gives U+E0143.
const std::string selector_ff = "\xF3\xA0\x85\xBF"; // U+E017F, byte 0xFF
const std::string selector_80 = "\xF3\xA0\x84\x80"; // U+E0100, byte 0x80
// Comes directly after the last byte selector. It follows a U+FFFD that belongs to the name itself
// where the next character could make it look like an escaped byte.
const std::string own_mark = "\xF3\xA0\x86\x80";    // U+E0180

bool validUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump(); // the bridge's own check
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

TEST(PagePath, PageFormsOfNames) {
    const struct {
        const char* label;
        std::string bytes;
        std::string page;
    } rows[] = {
        {"plain", "/home/u/notes.txt", "/home/u/notes.txt"},
        {"UTF-8 kept", "/h/caf\xC3\xA9 \xF0\x9F\x98\x80.txt",
         "/h/caf\xC3\xA9 \xF0\x9F\x98\x80.txt"},
        {"invalid bytes", "/h/with space \xFF\xFE name.txt",
         "/h/with space " + fffd + selector_ff + fffd + "\xF3\xA0\x85\xBE" + " name.txt"},
        {"cut sequence", "/h/\xC3", "/h/" + fffd + "\xF3\xA0\x85\x83"},
        {"overlong", "\xC0\xAF", fffd + "\xF3\xA0\x85\x80" + fffd + "\xF3\xA0\x84\xAF"},
        {"surrogate", "\xED\xA0\x80",
         fffd + "\xF3\xA0\x85\xAD" + fffd + "\xF3\xA0\x84\xA0" + fffd + selector_80},
        {"own replacement character", "a" + fffd + "b", "a" + fffd + "b"},
        {"own replacement before a selector", fffd + selector_80, fffd + own_mark + selector_80},
        {"own replacement before the mark", fffd + own_mark, fffd + own_mark + own_mark},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(pathForPage(row.bytes), row.page) << row.label;
        EXPECT_EQ(pathFromPage(row.page), row.bytes) << row.label;
    }
}

TEST(PagePath, AnyBytesComeBackUnchanged) {
    // A fixed seed repeats the same names on each run, so a reported round can be replayed.
    std::mt19937 random(17);
    std::uniform_int_distribution<int> length(0, 24), byte(0, 255), pick(0, 5);
    const std::string pieces[] = {fffd, selector_80, selector_ff, own_mark, "\xC3\xA9", "/"};
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        for (int i = length(random); i > 0; --i) {
            // About one draw in six adds a piece of the escape form itself, which random bytes
            // would hardly ever produce.
            if (pick(random) == 0)
                bytes += pieces[std::size_t(pick(random))];
            else
                bytes += char(byte(random));
        }
        const std::string page = pathForPage(bytes);
        ASSERT_EQ(pathFromPage(page), bytes) << "round " << round;
        ASSERT_TRUE(validUtf8(page)) << "round " << round;
    }
}

} // namespace
} // namespace gwpp::base
