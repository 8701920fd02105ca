/*
 * Replaces a file's whole content in one rename, so a failure before it leaves the target as it
 * was. The result `written` is carried through the steps: once it holds an error, the later ones
 * are passed over, except closing the descriptor and removing the temporary file. The steps that
 * can be replaced through WriteCalls keep this order, since each relies on the one before.
 */
#include "crypto4/atomic_write.hpp"

#include "common/temp_file_name.hpp"
#include "crypto4/primitives.hpp"
#include "crypto4/utf8.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace gwpp::crypto4 {

static constexpr std::string_view temp_prefix = ".gwpp-tmp-";
static constexpr std::size_t temp_suffix_bytes = 6;
static constexpr int temp_attempts = 8;
static constexpr std::size_t max_write_piece = 2'147'483'647;
static constexpr const char* short_write = "The file could not be written completely.";

FileStamp FileStamp::of(const struct stat& status) {
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

// Nanoseconds are compared too, so a rewrite of equal size within the same second can still be
// noticed.
bool FileStamp::operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
}

static Failure os_error(int code) {
    return fail(std::error_code(code, std::generic_category()).message());
}

// Six random bytes become twelve hex digits after a hyphen. A name that is not valid UTF-8 gives
// way to "file", because the shortening relies on character borders.
static std::optional<std::string> temp_name(std::string_view file_name) {
    std::array<unsigned char, temp_suffix_bytes> suffix{};
    if (!random_bytes(suffix)) return std::nullopt;
    static constexpr char digits[] = "0123456789abcdef";
    std::string random = "-";
    for (unsigned char b : suffix) {
        random += digits[b >> 4];
        random += digits[b & 15];
    }
    return temporary_file_name(temp_prefix, is_valid_utf8(file_name) ? file_name : "file", random);
}

static Result<Written> write_all(int fd, std::string_view text, const WriteCalls& calls) {
    while (!text.empty()) {
        // A call may take only part of the text: when 60 of 100 bytes are written, the next round
        // offers the other 40.
        const ssize_t wrote = calls.write(fd, text.data(), std::min(text.size(), max_write_piece));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return os_error(errno);
        // Without this, a call that keeps taking nothing would loop forever.
        if (wrote == 0) return fail(short_write);
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return Written{};
}

Result<Written> write_file_atomic(const std::string& target, std::string_view text,
                                  const std::optional<FileStamp>& expected,
                                  const WriteCalls& calls) {
    const std::size_t slash = target.rfind('/');
    // "notes.txt" and "/home/" are refused; "/a" gives the folder "/" and the name "a".
    if (target.empty() || slash == std::string::npos || slash + 1 == target.size())
        return fail(invalid_file_path);
    const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
    const std::string_view file_name = std::string_view(target).substr(slash + 1);

    struct stat status {};
    // A target that cannot be examined is no error here: the new file then keeps mode 0600.
    const bool keep_mode = ::stat(target.c_str(), &status) == 0;
    const mode_t mode = keep_mode ? (status.st_mode & 07777) : 0;

    // Owner-only from the first byte: an unlocked text must never sit readable by others.
    std::string temp;
    int fd = -1;
    // Only a name already taken leads to another try with fresh random digits; other errors return
    // at once.
    for (int attempt = 0; fd < 0 && attempt < temp_attempts; ++attempt) {
        std::optional<std::string> name = temp_name(file_name);
        if (!name) return fail(random_failed);
        temp = folder + "/" + *name;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return os_error(errno);
    }
    if (fd < 0) return os_error(EEXIST);

    Result<Written> written = write_all(fd, text, calls);
    if (written && keep_mode) (void)::fchmod(fd, mode);
    // A failed flush or close may mean a short file: it must never replace the target.
    if (written && calls.fsync(fd) != 0) written = os_error(errno);
    // Closes after a failure too, so that the descriptor is not leaked, but an earlier error is
    // kept.
    if (calls.close(fd) != 0 && written) written = os_error(errno);
    // Checked after the slow steps to keep the gap before the rename short. A target that has
    // vanished counts as changed.
    if (written && expected) {
        struct stat now {};
        if (::stat(target.c_str(), &now) != 0 || !(FileStamp::of(now) == *expected))
            written = fail(file_changed);
    }
    if (written && calls.rename(temp.c_str(), target.c_str()) != 0) written = os_error(errno);
    // Also covers a failed rename, which leaves the temporary file behind.
    if (!written) (void)::unlink(temp.c_str());
    return written;
}

} // namespace gwpp::crypto4
