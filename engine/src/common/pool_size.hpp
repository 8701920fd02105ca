#pragma once
// The size of the process-wide worker pool, known before (and without) creating it.

#include <cstddef>

namespace gwpp {

std::size_t worker_pool_size();

} // namespace gwpp
