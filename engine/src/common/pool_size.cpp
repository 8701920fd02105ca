#include "common/pool_size.hpp"

#include <cstddef>
#include <sched.h>
#include <unistd.h>

namespace gwpp {

// The processors this process may run on, worked out without the pool library (whose first
// call loads further libraries) and without the C++ runtime: the engine's launcher answers
// info with it before anything else is loaded. The pool is made with exactly this many slots.
std::size_t worker_pool_size() {
    static const std::size_t size = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        long count = 0;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) count = CPU_COUNT(&allowed);
        if (count <= 0) count = sysconf(_SC_NPROCESSORS_ONLN);
        return static_cast<std::size_t>(count > 0 ? count : 1);
    }();
    return size;
}

} // namespace gwpp
