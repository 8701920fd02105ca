#include "common/worker_pool.hpp"

#include <sched.h>
#include <thread>

namespace gwpp {

// The processors this process may run on. Worked out here rather than asked of the pool
// library, whose first call loads further libraries: a run that only reports the size
// (info) then pays nothing for the pool. The pool is made with exactly this many slots.
static int pool_size() {
    static const int size = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        int count = 0;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) count = CPU_COUNT(&allowed);
        if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
        return count > 0 ? count : 1;
    }();
    return size;
}

tbb::task_arena& worker_pool() {
    static tbb::task_arena arena(pool_size());
    return arena;
}

std::size_t worker_pool_size() {
    return static_cast<std::size_t>(pool_size());
}

} // namespace gwpp
