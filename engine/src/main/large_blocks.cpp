// Every large block of the engine's core (request, reply, line lists, sort keys, armored
// text) comes from transparent huge pages: filling a fresh block of hundreds of megabytes
// then costs a few hundred page faults instead of tens of thousands. This replaces the global
// allocation functions; every block, large or small, is still freed with free().
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t large_block = std::size_t{4} << 20;

void* allocate(std::size_t bytes) {
    void* block = nullptr;
    if (bytes >= large_block) {
        std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
        block = std::aligned_alloc(huge_page, rounded);
        if (block) madvise(block, rounded, MADV_HUGEPAGE);
    } else {
        block = std::malloc(bytes == 0 ? 1 : bytes);
    }
    if (!block) throw std::bad_alloc();
    return block;
}

} // namespace

#define GWPP_VISIBLE __attribute__((visibility("default")))

GWPP_VISIBLE void* operator new(std::size_t bytes) {
    return allocate(bytes);
}
GWPP_VISIBLE void* operator new[](std::size_t bytes) {
    return allocate(bytes);
}
GWPP_VISIBLE void operator delete(void* block) noexcept {
    std::free(block);
}
GWPP_VISIBLE void operator delete[](void* block) noexcept {
    std::free(block);
}
GWPP_VISIBLE void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
GWPP_VISIBLE void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
