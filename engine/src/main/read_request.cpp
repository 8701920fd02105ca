#include "main/read_request.hpp"

#include "wire/unicode.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::main {

static constexpr std::string_view read_failed = "Failed to read request: ";
static constexpr std::string_view not_utf8 = "stream did not contain valid UTF-8";
static constexpr std::size_t first_block = 64 * 1024;

Result<RequestBuffer> read_request() {
    RequestBuffer buffer;
    // A file on standard input tells its size: one block, no growth copies.
    struct stat info {};
    std::size_t initial = first_block;
    if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        initial = static_cast<std::size_t>(info.st_size) + 1;
    buffer.resize(initial);

    std::size_t length = 0;
    for (;;) {
        if (length == buffer.size()) buffer.resize(buffer.size() * 2);
        ssize_t n = ::read(STDIN_FILENO, buffer.data() + length, buffer.size() - length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(std::string(read_failed) + std::strerror(errno));
        }
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
    }
    buffer.resize(length);
    if (!valid_utf8({buffer.data(), buffer.size()}))
        return fail(std::string(read_failed) + std::string(not_utf8));
    return buffer;
}

} // namespace gwpp::main
