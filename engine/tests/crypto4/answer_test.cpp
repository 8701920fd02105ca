#include "crypto4/answer.hpp"

#include <gtest/gtest.h>

namespace gwpp::crypto4 {
namespace {

// Pinned forever: a change here would lock users out of their recovery envelopes.
TEST(NormalizeAnswer, FoldsCaseCompatibilityFormsAndWhiteSpace) {
    struct Row {
        const char* name;
        const char* answer;
        const char* normalized;
    };
    constexpr Row rows[] = {
        {"case and spaces", "  Mango   Purple\tCandle ", "mango purple candle"},
        {"no-break and ideographic spaces",
         "a\xC2\xA0\xC2\xA0"
         "b\xE3\x80\x80"
         "c",
         "a b c"},
        {"full-width letters", "\xEF\xBC\xA1\xEF\xBD\x82\xEF\xBD\x83", "abc"},
        {"ligature",
         "\xEF\xAC\x81"
         "sh",
         "fish"},
        {"dotted capital I", "\xC4\xB0", "i\xCC\x87"},
        {"final sigma", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},
        {"sharp s stays", "\xE1\xBA\x9E", "\xC3\x9F"},
        {"only white space", " \t\n", ""},
        {"empty", "", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(normalize_answer(row.answer).view(), row.normalized) << row.name;
}

} // namespace
} // namespace gwpp::crypto4
