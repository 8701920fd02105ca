#include "common/worker_pool.hpp"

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

} // namespace gwpp
