#include "common/worker_pool.hpp"

namespace gwpp {

tbb::task_arena& worker_pool() {
    static tbb::task_arena arena(static_cast<int>(worker_pool_size()));
    return arena;
}

} // namespace gwpp
