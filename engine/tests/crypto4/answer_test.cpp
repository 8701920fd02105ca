/*
 * Fixes the exact bytes normalize_answer produces and checks that ICU allocates nothing while it
 * works. The second test replaces ICU's allocator with counting wrappers around the C library's
 * functions.
 */
#include "crypto4/answer.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unicode/uclean.h>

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

int icu_allocations = 0;
void* counted_alloc(const void*, std::size_t size) {
    ++icu_allocations;
    return std::malloc(size);
}
void* counted_realloc(const void*, void* block, std::size_t size) {
    ++icu_allocations;
    return std::realloc(block, size);
}
void plain_free(const void*, void* block) {
    std::free(block);
}

// ICU frees its own heap unwiped, so no copy of the answer may go there.
TEST(NormalizeAnswer, LeavesNoCopyInIcuHeap) {
    UErrorCode status = U_ZERO_ERROR;
    // The hooks stay installed after this test; they only add counting to malloc, realloc and
    // free.
    u_setMemoryFunctions(nullptr, counted_alloc, counted_realloc, plain_free, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    const char* answer =
        "\xEF\xBC\xB3"
        "ecret \xC4\xB0stanbul \xEF\xAC\x81sh \xCE\x9F\xCE\xA3, long enough for the heap";
    normalize_answer(answer); // loads the normalisation data once
    // Reset after the warm-up call, so the one-time loading of data is not counted.
    icu_allocations = 0;
    EXPECT_EQ(normalize_answer(answer).view(),
              "secret i\xCC\x87stanbul fish \xCE\xBF\xCF\x82, long enough for the heap");
    EXPECT_EQ(icu_allocations, 0);
}

} // namespace
} // namespace gwpp::crypto4
