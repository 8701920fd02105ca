#pragma once
// The process-wide work-stealing pool shared by the batch, CSV, line and audit work.
// Created on first use, so runs that never need it (info aside) never pay for it.

#include "common/pool_size.hpp"

#include <cstddef>
#include <tbb/task_arena.h>

namespace gwpp {

tbb::task_arena& worker_pool();

// Runs f inside the pool and waits for it.
template <typename F>
auto in_worker_pool(F&& f) {
    return worker_pool().execute(static_cast<F&&>(f));
}

// Zeroes a fresh block piece by piece on the pool, so that its page faults are taken side by
// side rather than by the one thread that fills it next. With `spared` > 0, only a part of the
// pool works, leaving that many threads' room to serial work running beside it.
void touch_in_pool(void* block, std::size_t bytes, int spared = 0);

// Copies bytes into a fresh block piece by piece on the pool, which takes its page faults.
void copy_in_pool(void* to, const void* from, std::size_t bytes, int spared = 0);

} // namespace gwpp
