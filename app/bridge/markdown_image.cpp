#include "bridge/markdown_image.hpp"

#include "base/file_errors.hpp"
#include "base/file_reading.hpp"
#include "base/large_buffer.hpp"
#include "base/standard_path.hpp"
#include "bridge/data_url.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unistd.h>

namespace gwpp {

namespace {

// A row matches when `bytes` is at offset 0 and `second` (if any) at `secondOffset`; a row
// that needs more bytes than the file has is skipped.
struct Signature {
    std::string_view bytes;
    std::string_view second;
    std::size_t secondOffset;
    std::size_t needed;
    std::string_view mime;
};

using namespace std::string_view_literals;
constexpr Signature signatures[] = {
    {"\x89PNG\r\n\x1a\n"sv, {}, 0, 8, "image/png"},
    {"\xff\xd8\xff"sv, {}, 0, 3, "image/jpeg"},
    {"GIF87a"sv, {}, 0, 6, "image/gif"},
    {"GIF89a"sv, {}, 0, 6, "image/gif"},
    {"RIFF"sv, "WEBP"sv, 8, 12, "image/webp"},
};

bool atMostCharacters(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return true; // a character takes at least one byte
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status);
    ubrk_setUText(breaks, utext, &status);
    std::size_t count = 0;
    if (U_SUCCESS(status))
        while (count <= limit && ubrk_next(breaks) != UBRK_DONE)
            ++count;
    ubrk_close(breaks);
    utext_close(utext);
    return U_SUCCESS(status) && count <= limit;
}

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
bool hasScheme(std::string_view reference) {
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (reference.empty() || !isAlpha(reference[0])) return false;
    for (const char c : reference.substr(1)) {
        if (c == ':') return true;
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex(text[i + 1]), low = hex(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

// The path part of the reference as a relative URL: query and fragment dropped, escapes
// decoded. A reference that does not parse (a broken escape) is taken as it is written.
std::string relativePath(std::string_view reference) {
    const auto end = reference.find_first_of("?#");
    if (auto decoded = percentDecoded(reference.substr(0, end))) return *decoded;
    return std::string(reference);
}

// Symbolic links resolved as far as the path exists; the missing rest is kept as written.
std::string resolveSymlinks(const std::string& path) {
    std::string existing = path;
    std::string rest;
    while (true) {
        if (char* resolved = ::realpath(existing.c_str(), nullptr)) {
            std::string out = resolved;
            std::free(resolved);
            if (rest.empty()) return out;
            return out == "/" ? out + rest.substr(1) : out + rest;
        }
        const auto slash = existing.find_last_of('/');
        if (slash == std::string::npos || slash == 0 || (errno != ENOENT && errno != ENOTDIR))
            return path;
        rest = existing.substr(slash) + rest;
        existing.resize(slash);
    }
}

std::string parentFolder(std::string_view path) {
    const std::string standard = base::standardizePath(path);
    const auto slash = standard.find_last_of('/');
    return slash == 0 ? "/" : standard.substr(0, slash);
}

// Opened below the folder without following any link, so a link swapped in after the checks
// is refused rather than read; non-blocking, so a FIFO put there does not hang the open.
int openBeneath(int folder, const std::string& remainder) {
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    open_how how{};
    how.flags = flags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, folder, remainder.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return int(fd);
    // Kernels without openat2: the last component at least is not followed.
    return ::openat(folder, remainder.c_str(), flags | O_NOFOLLOW);
}

std::size_t readFully(int fd, char* into, std::size_t size, off_t offset, int& error) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, into + done, size - done, offset + off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno;
            return done;
        }
        if (got == 0) break;
        done += std::size_t(got);
    }
    return done;
}

} // namespace

std::string_view imageMimeType(std::string_view head) {
    for (const auto& row : signatures) {
        if (row.needed > head.size()) continue;
        if (head.substr(0, row.bytes.size()) != row.bytes) continue;
        if (!row.second.empty() && head.substr(row.secondOffset, row.second.size()) != row.second)
            continue;
        return row.mime;
    }
    return {};
}

Result<std::string> markdownImage(std::string_view reference, std::string_view documentPath) {
    if (reference.empty() || reference.find('\0') != std::string_view::npos ||
        reference.front() == '/' || reference.front() == '~' ||
        !atMostCharacters(reference, max_reference_characters) || hasScheme(reference))
        return fail(choose_local_image_message);
    // A document always has a full path; the application's working folder means nothing here.
    if (documentPath.empty() || documentPath.front() != '/')
        return fail(choose_local_image_message);
    const std::string relative = relativePath(reference);
    // A decoded NUL could not name a file.
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string::npos)
        return fail(choose_local_image_message);

    const std::string folder = resolveSymlinks(parentFolder(documentPath));
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    const std::string candidate = resolveSymlinks(base::standardizePath(prefix + relative));
    if (candidate.size() <= prefix.size() || candidate.compare(0, prefix.size(), prefix) != 0)
        return fail(image_outside_folder_message);

    const base::FileHandle folderHandle(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folderHandle.fd() < 0) return base::readFailure(errno, candidate);
    const base::FileHandle file(openBeneath(folderHandle.fd(), candidate.substr(prefix.size())));
    if (file.fd() < 0) return base::readFailure(errno, candidate);
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0) return base::readFailure(errno, candidate);
    if (!S_ISREG(status.st_mode) || status.st_size < 1 ||
        std::size_t(status.st_size) > max_image_bytes)
        return fail(unsupported_image_file_message);

    const std::size_t size = std::size_t(status.st_size);
    int error = 0;
    char head[12];
    const std::size_t headSize = readFully(file.fd(), head, std::min(size, sizeof head), 0, error);
    if (error) return base::readFailure(error, candidate);
    const auto mime = imageMimeType(std::string_view(head, headSize));
    if (mime.empty()) return fail(unsupported_image_format_message);

    // Read and encoded a piece at a time into the reply, the only full-size copy; its pages
    // are huge where the system allows, since faulting in 22 MB of small pages costs more
    // than the encoding.
    const std::string start = dataURLPrefix(mime);
    std::string url = base::largeBuffer(start.size() + base64Size(size));
    std::memcpy(url.data(), start.data(), start.size());
    std::size_t written = start.size();
    constexpr std::size_t piece = 3 << 18;
    const auto buffer = std::make_unique<char[]>(piece);
    for (std::size_t offset = 0; offset < size;) {
        const std::size_t want = std::min(piece, size - offset);
        const std::size_t got = readFully(file.fd(), buffer.get(), want, off_t(offset), error);
        if (error) return base::readFailure(error, candidate);
        written += writeBase64(std::string_view(buffer.get(), got), url.data() + written);
        if (got < want) break; // the file shrank while it was read
        offset += got;
    }
    url.resize(written);
    return url;
}

} // namespace gwpp
