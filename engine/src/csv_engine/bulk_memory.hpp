#pragma once
// Memory for the large arrays of one run (the file, its lines, row indexes, sort keys):
// backed by transparent huge pages when large, so filling and freeing it costs fewer faults.

#include <cstddef>

namespace gwpp::csv_engine {

// Throws std::bad_alloc when the memory is not there.
void* allocate_bulk(std::size_t bytes);
void free_bulk(void* p) noexcept;

} // namespace gwpp::csv_engine
