#pragma once
// Whole milliseconds since a start taken on the monotonic clock: what every elapsed_ms holds.

#include "wire/replies.hpp"

#include <chrono>

namespace gwpp {

using MonotonicTime = std::chrono::steady_clock::time_point;

inline MonotonicTime monotonic_now() {
    return std::chrono::steady_clock::now();
}

inline u128 elapsed_ms_since(MonotonicTime start) {
    auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed.count() < 0) return 0;
    return static_cast<u128>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

} // namespace gwpp
