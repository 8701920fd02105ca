// Every block the request buffer lets go of is all zeros by then, growth copies included.
#include "main/request_buffer.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace {

bool watching = false;
int blocks_freed = 0;
int blocks_not_wiped = 0;

void inspect(void* p, std::size_t n) {
    if (!watching || !p) return;
    ++blocks_freed;
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[i] != 0) {
            ++blocks_not_wiped;
            return;
        }
    }
}

} // namespace

void operator delete(void* p, std::size_t n) noexcept {
    inspect(p, n);
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void* operator new(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

TEST(RequestBuffer, FreesOnlyWipedBlocks) {
    watching = true;
    {
        gwpp::RequestBuffer buffer;
        buffer.resize(16);
        for (int round = 0; round < 6; ++round) {
            for (char& c : buffer)
                c = 'p';
            buffer.resize(buffer.size() * 2); // growth frees the old block
        }
        for (char& c : buffer)
            c = 's';
        buffer.resize(3); // spare capacity keeps its bytes until the end
    }
    watching = false;
    EXPECT_EQ(blocks_freed, 7);
    EXPECT_EQ(blocks_not_wiped, 0);
}
