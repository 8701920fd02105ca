#pragma once
// Storage for secrets: every block is overwritten with zeros before it goes back to the heap,
// so growth and release leave no copy of a password or key behind.

#include <cstddef>
#include <new>
#include <string.h>
#include <vector>

namespace gwpp::base {

template <typename T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) {}

    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) {
        ::explicit_bzero(block, n * sizeof(T));
        ::operator delete(block);
    }
    template <typename U>
    bool operator==(const WipingAllocator<U>&) const {
        return true;
    }
};

// A vector, not a string: a short string's inline buffer would escape the wipe.
using WipedBytes = std::vector<char, WipingAllocator<char>>;

} // namespace gwpp::base
