/*
 * Checks how the kernel's huge page setting is judged, where the word in brackets is the active
 * choice, and that large buffers hold exactly the bytes asked for.
 */
#include "base/large_buffer.hpp"

#include <gtest/gtest.h>

namespace gwpp::base {
namespace {

TEST(LargeBuffer, HugePagesAreAskedForOnlyWhereAskingCannotStall) {
    struct Case {
        const char* setting;
        bool stalls;
    };
    const Case cases[] = {
        {"always defer defer+madvise [madvise] never\n", true},
        {"[always] defer defer+madvise madvise never\n", true},
        {"always defer [defer+madvise] madvise never\n", true},
        {"always [defer] defer+madvise madvise never\n", false},
        {"always defer defer+madvise madvise [never]\n", false},
        {"", true}, // unreadable or unknown: the safe side
        {"always defer", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hugePagesCanStall(c.setting), c.stalls) << c.setting;
}

TEST(LargeBuffer, CopiesAndZeroFilledBuffersOfEverySize) {
    // Empty, tiny, and 40 MiB plus 3 bytes, a size that ends in the middle of a memory page.
    for (const std::size_t size : {std::size_t(0), std::size_t(5), std::size_t(40u << 20) + 3}) {
        SCOPED_TRACE(size);
        std::string bytes(size, 'x');
        // A different last byte exposes a copy that loses its tail.
        if (size > 0) bytes[size - 1] = 'y';
        EXPECT_EQ(largeCopy(bytes), bytes);
        EXPECT_EQ(largeBuffer(size), std::string(size, '\0'));
    }
}

} // namespace
} // namespace gwpp::base
