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

// Calls f(at, length) for the 1 MiB pieces of [0, bytes) side by side, on the whole pool or on
// a part of it that leaves `spared` threads for work running beside it.
template <typename F>
static void for_each_piece(std::size_t bytes, int spared, F f) {
    constexpr std::size_t piece = std::size_t{1} << 20;
    const auto run = [&] {
        tbb::parallel_for(std::size_t{0}, (bytes + piece - 1) / piece,
                          [&](std::size_t k) { f(k * piece, std::min(piece, bytes - k * piece)); });
    };
    if (spared <= 0) return in_worker_pool(run);
    tbb::task_arena part(std::max(1, static_cast<int>(worker_pool_size()) - spared));
    part.execute(run);
}

void touch_in_pool(void* block, std::size_t bytes, int spared) {
    auto* bytes_at = static_cast<unsigned char*>(block);
    for_each_piece(bytes, spared, [&](std::size_t at, std::size_t length) {
        std::memset(bytes_at + at, 0, length);
    });
}

void copy_in_pool(void* to, const void* from, std::size_t bytes, int spared) {
    auto* to_at = static_cast<unsigned char*>(to);
    const auto* from_at = static_cast<const unsigned char*>(from);
    for_each_piece(bytes, spared, [&](std::size_t at, std::size_t length) {
        std::memcpy(to_at + at, from_at + at, length);
    });
}

void wipe_block(void* block, std::size_t bytes) noexcept {
    auto* bytes_at = static_cast<unsigned char*>(block);
    if (bytes >= large_secret_block) {
        try {
            for_each_piece(bytes, 0, [&](std::size_t at, std::size_t length) {
                explicit_bzero(bytes_at + at, length);
            });
            return;
        } catch (...) {
            // The pool could not take the work: wiped below all the same.
        }
    }
    explicit_bzero(block, bytes);
}

} // namespace gwpp
