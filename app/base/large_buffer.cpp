#include "base/large_buffer.hpp"

#include "base/file_reading.hpp"

#include <cstdint>
#include <sys/mman.h>

namespace gwpp::base {

namespace {

constexpr std::size_t huge_page = 2u << 20;
constexpr std::size_t worth_it = 8 * huge_page;
constexpr const char* defrag_setting = "/sys/kernel/mm/transparent_hugepage/defrag";

// Read on each large buffer: the setting can change while the application runs, and reading
// it costs microseconds against the milliseconds of filling the buffer.
bool hugePagesAreSafe() {
    auto file = openForReading(defrag_setting);
    if (!file) return false;
    auto text = readUpTo(file->fd(), 256);
    return text && !hugePagesCanStall(*text);
}

std::string reservedBuffer(std::size_t size) {
    std::string buffer;
    if (size < worth_it) return buffer;
    buffer.reserve(size); // mapped, not yet touched
    if (!hugePagesAreSafe()) return buffer;
    const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (start + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t last = (start + size) & ~(huge_page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    return buffer;
}

} // namespace

bool hugePagesCanStall(std::string_view defragSetting) {
    const auto open = defragSetting.find('[');
    const auto close = defragSetting.find(']', open);
    if (open == std::string_view::npos || close == std::string_view::npos) return true;
    const auto chosen = defragSetting.substr(open + 1, close - open - 1);
    // "defer" leaves compaction to the kernel's own threads; "never" does none.
    return chosen != "defer" && chosen != "never";
}

std::string largeBuffer(std::size_t size) {
    std::string buffer = reservedBuffer(size);
    buffer.resize(size);
    return buffer;
}

std::string largeCopy(std::string_view bytes) {
    std::string buffer = reservedBuffer(bytes.size());
    buffer.append(bytes);
    return buffer;
}

} // namespace gwpp::base
