/*
 * Recognises locked files by their first and last lines, without decoding what lies between. The
 * tests differ in cost: a whole text in memory, a short head, or an open descriptor.
 */
#include "bridge/documents/locked_text.hpp"

#include "base/text_trim.hpp"
#include "bridge/documents/text_codecs.hpp"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::documents {

namespace {

constexpr std::size_t edge_bytes = 64 * 1024;

// Repeats pread after short reads and interrupts; at the end of the file or on an error it returns
// what it has. The descriptor's own offset does not move.
std::string readAt(int fd, off_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t have = 0;
    while (have < count) {
        const ssize_t n =
            ::pread(fd, bytes.data() + have, count - have, offset + static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

} // namespace

bool isLockedText(std::string_view text) {
    const auto trimmed = base::trimWhitespaceAndNewlines(text);
    return trimmed.starts_with(locked_begin_line) && trimmed.ends_with(locked_end_line);
}

bool headIsLocked(std::string_view firstBytes) {
    const auto head = firstBytes.substr(0, locked_head_bytes);
    return codecs::isValidUtf8(head) &&
           base::trimWhitespaceAndNewlines(head).starts_with(locked_begin_line);
}

bool fileHoldsLockedText(int fd) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const auto size = static_cast<std::size_t>(status.st_size);
    // Up to 128 KiB the file is read whole; beyond that the head and tail windows cannot overlap,
    // and the middle is never read.
    if (size <= 2 * edge_bytes) return isLockedText(readAt(fd, 0, size));
    const auto head = base::trimWhitespaceAndNewlines(readAt(fd, 0, edge_bytes));
    const auto tail = base::trimWhitespaceAndNewlines(
        readAt(fd, static_cast<off_t>(size - edge_bytes), edge_bytes));
    return head.starts_with(locked_begin_line) && tail.ends_with(locked_end_line);
}

} // namespace gwpp::documents
