#include "base/large_buffer.hpp"

#include <cstdint>
#include <sys/mman.h>

namespace gwpp::base {

namespace {

constexpr std::size_t huge_page = 2u << 20;
constexpr std::size_t worth_it = 8 * huge_page;

} // namespace

std::string largeBuffer(std::size_t size) {
    std::string buffer;
    if (size >= worth_it) {
        buffer.reserve(size); // mapped, not yet touched
        const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
        const std::uintptr_t first = (start + huge_page - 1) & ~(huge_page - 1);
        const std::uintptr_t last = (start + size) & ~(huge_page - 1);
        if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
    buffer.resize(size);
    return buffer;
}

} // namespace gwpp::base
