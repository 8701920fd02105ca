#pragma once
// The request text as read from standard input: every block it ever occupied, spare capacity
// included, is wiped when it is freed. Growth leaves bytes unset, so reading a large request
// costs no zero-filling pass.

#include "common/secret.hpp"

#include <new>
#include <utility>
#include <vector>

namespace gwpp {

template <typename T>
struct UnsetWipingAllocator : WipingAllocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetWipingAllocator<U>;
    };
    UnsetWipingAllocator() noexcept = default;
    template <typename U>
    UnsetWipingAllocator(const UnsetWipingAllocator<U>&) noexcept {}

    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using RequestBuffer = std::vector<char, UnsetWipingAllocator<char>>;

} // namespace gwpp
