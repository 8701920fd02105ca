/*
 * Takes small blocks from malloc and those of 2 MiB or more from aligned_alloc with a huge page
 * hint; std::free accepts both, so free_bulk needs no size.
 */
#include "csv_engine/bulk_memory.hpp"

#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace gwpp::csv_engine {

static constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

void* allocate_bulk(std::size_t bytes) {
    if (bytes < huge_page_bytes) {
        // malloc(0) may return null, which would look like a failure here.
        void* small = std::malloc(bytes == 0 ? 1 : bytes);
        if (small == nullptr) throw std::bad_alloc();
        return small;
    }
    // Rounds up to whole huge pages: 3 MiB becomes 4 MiB.
    std::size_t rounded = (bytes + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes;
    void* p = std::aligned_alloc(huge_page_bytes, rounded);
    if (p == nullptr) throw std::bad_alloc();
    ::madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

void free_bulk(void* p) noexcept {
    std::free(p);
}

} // namespace gwpp::csv_engine
