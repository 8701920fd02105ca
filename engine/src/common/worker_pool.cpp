#include "common/worker_pool.hpp"

namespace gwpp {

tbb::task_arena& worker_pool() {
    static tbb::task_arena arena = [] {
        tbb::task_arena created;
        created.initialize();
        return created;
    }();
    return arena;
}

std::size_t worker_pool_size() {
    return static_cast<std::size_t>(worker_pool().max_concurrency());
}

} // namespace gwpp
