#include "common/worker_pool.hpp"

#include "common/secret.hpp"

#include <algorithm>
#include <cstring>
#include <tbb/parallel_for.h>

namespace gwpp {

tbb::task_arena& worker_pool() {
    static tbb::task_arena arena(static_cast<int>(worker_pool_size()));
    return arena;
}

void touch_in_pool(void* block, std::size_t bytes) {
    constexpr std::size_t piece = std::size_t{1} << 20;
    auto* bytes_at = static_cast<unsigned char*>(block);
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, (bytes + piece - 1) / piece, [&](std::size_t k) {
            std::memset(bytes_at + k * piece, 0, std::min(piece, bytes - k * piece));
        });
    });
}

void copy_in_pool(void* to, const void* from, std::size_t bytes) {
    constexpr std::size_t piece = std::size_t{1} << 20;
    auto* to_at = static_cast<unsigned char*>(to);
    const auto* from_at = static_cast<const unsigned char*>(from);
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, (bytes + piece - 1) / piece, [&](std::size_t k) {
            std::memcpy(to_at + k * piece, from_at + k * piece, std::min(piece, bytes - k * piece));
        });
    });
}

void wipe_block(void* block, std::size_t bytes) noexcept {
    constexpr std::size_t piece = std::size_t{1} << 20;
    auto* bytes_at = static_cast<unsigned char*>(block);
    if (bytes >= large_secret_block) {
        try {
            in_worker_pool([&] {
                tbb::parallel_for(std::size_t{0}, (bytes + piece - 1) / piece, [&](std::size_t k) {
                    explicit_bzero(bytes_at + k * piece, std::min(piece, bytes - k * piece));
                });
            });
            return;
        } catch (...) {
            // The pool could not take the work: wiped below all the same.
        }
    }
    explicit_bzero(block, bytes);
}

} // namespace gwpp
