/*
 * Rewrites one known line in the user's .zshrc, which starts a daemon check in the background, so
 * that the job runs in a subshell. patchShellHook works on bytes alone and finds the line by its
 * marker and exact shape; installShellHook reads the profile, writes the result to a staging
 * folder and renames it into place. If the line is not found or a step before the rename fails,
 * the profile is left alone.
 */
#include "tools/skyferry/shell_hook.hpp"

#include "base/random_uuid.hpp"
#include "base/remove_tree.hpp"
#include "base/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace gwpp::skyferry {

namespace {

constexpr std::string_view marker_line = "# Skyferry 24/7 Agent Daemon Auto-Check";
constexpr std::string_view hook_prefix =
    "case \"$-\" in *i*) [ -x \"$HOME/.skyferry/runtime/bin/python3\" ] && [ -f "
    "\"$HOME/.skyferry/engine\" ] && \"$HOME/.skyferry/runtime/bin/python3\" "
    "\"$HOME/.skyferry/engine\" agent check-daemon --server ";
constexpr std::string_view hook_suffix = " >/dev/null 2>&1 & ;; esac";
// rewritten() cuts these two off by length alone, so hook_prefix must go on starting with
// case_head and hook_suffix ending with case_tail.
constexpr std::string_view case_head = "case \"$-\" in *i*) ";
constexpr std::string_view case_tail = " ;; esac";
static_assert(hook_prefix.size() == 192 && hook_suffix.size() == 26);

bool isPlainWordCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

// A run of plain word characters, or one single-quoted word that may hold '"'"' groups.
bool isServerWord(std::string_view word) {
    if (word.empty()) return false;
    if (word[0] != '\'') {
        for (char c : word)
            if (!isPlainWordCharacter(c)) return false;
        return true;
    }
    constexpr std::string_view quote_group = "'\"'\"'";
    std::size_t i = 1;
    const auto quotedRun = [&] {
        while (i < word.size() && word[i] != '\'' && word[i] != '\r' && word[i] != '\n')
            ++i;
    };
    // With 'it'"'"'s' the first run stops after "it", the loop skips the five-byte group, and the
    // next run stops at the last quote, which must be the final byte.
    quotedRun();
    while (word.compare(i, quote_group.size(), quote_group) == 0 &&
           i + quote_group.size() < word.size()) {
        i += quote_group.size();
        quotedRun();
    }
    return i + 1 == word.size() && word[i] == '\'';
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80                      ? 1
                                   : (lead >= 0xC2 && lead <= 0xDF) ? 2
                                   : (lead >= 0xE0 && lead <= 0xEF) ? 3
                                   : (lead >= 0xF0 && lead <= 0xF4) ? 4
                                                                    : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        // The second byte rules out overlong forms (E0, F0), surrogates (ED A0 80 would be U+D800)
        // and values above U+10FFFF (F4). On the last byte of the text the lead stands in for it,
        // which keeps the index in range.
        const auto second = static_cast<unsigned char>(text[i + 1 < text.size() ? i + 1 : i]);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
            return false;
        i += length;
    }
    return true;
}

bool isHookLine(std::string_view content) {
    // At 192 + 26 = 218 bytes no server word is left, and in a shorter line prefix and suffix
    // could overlap.
    if (content.size() <= hook_prefix.size() + hook_suffix.size()) return false;
    if (!content.starts_with(hook_prefix) || !content.ends_with(hook_suffix)) return false;
    if (!isValidUtf8(content)) return false;
    return isServerWord(content.substr(hook_prefix.size(),
                                       content.size() - hook_prefix.size() - hook_suffix.size()));
}

// Puts the part between case_head and case_tail into "( ... ) 2>/dev/null", so the job belongs to
// the subshell and not to the interactive shell's job list. The line grows by 16 bytes and no
// longer starts with hook_prefix, so a later run does not match it again.
std::string rewritten(std::string_view content) {
    std::string line = "case \"$-\" in *i*) ( ";
    line += content.substr(case_head.size(), content.size() - case_head.size() - case_tail.size());
    line += " ) 2>/dev/null";
    line += case_tail;
    return line;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode &&
           a.st_uid == b.st_uid && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

std::optional<std::string> patchShellHook(std::string_view bytes) {
    std::string output;
    output.reserve(bytes.size() + 32);
    bool changed = false;
    bool previousWasMarker = false;
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        const auto end = bytes.find('\n', start);
        const auto line = bytes.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                            : end - start);
        // The line feed goes before each piece but the first, so a file with or without a final
        // line feed comes out the same way.
        if (!first) output.push_back('\n');
        const bool carriageReturn = line.ends_with('\r');
        const auto content = carriageReturn ? line.substr(0, line.size() - 1) : line;
        if (previousWasMarker && isHookLine(content)) {
            output += rewritten(content);
            if (carriageReturn) output.push_back('\r');
            changed = true;
        } else {
            output += line;
        }
        // Compared without the carriage return, so CRLF profiles match too. Any line between
        // marker and hook breaks the pair.
        previousWasMarker = content == marker_line;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (!changed) return std::nullopt;
    return output;
}

void installShellHook(const std::string& home, const std::function<void()>& beforeReplace) {
    if (home.empty() || home[0] != '/') return;
    const std::string profile = home + "/.zshrc";
    // O_NOFOLLOW leaves a symlinked profile alone, and O_NONBLOCK keeps a FIFO of that name from
    // hanging the open before the S_ISREG test.
    base::UniqueFd file{::open(profile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.get() < 0) return;
    struct stat before {};
    if (::fstat(file.get(), &before) != 0 || !S_ISREG(before.st_mode) ||
        before.st_uid != ::getuid() || before.st_size < 1 ||
        static_cast<std::size_t>(before.st_size) > max_shell_profile_bytes)
        return;
    // The spare byte reveals growth: for a size of 100, reading 101 bytes means the file grew and
    // 99 that it shrank, and both give up.
    std::string bytes(static_cast<std::size_t>(before.st_size) + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled != static_cast<std::size_t>(before.st_size)) return;
    bytes.resize(filled);
    const auto patched = patchShellHook(bytes);
    if (!patched) return;

    const std::string staging = home + "/.glyphwick-skyferry-hook-" + base::upperCaseUuid();
    if (::mkdir(staging.c_str(), 0700) != 0) return;
    const auto cleanUp = [&] { base::removeTree(staging); };
    const std::string repaired = staging + "/.zshrc";
    {
        base::UniqueFd out{
            ::open(repaired.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
        // The mode stays 0600 while the text is written. fchmod then sets the profile's own mode
        // regardless of the umask, and fsync puts the data on disk before the rename.
        if (out.get() < 0 || !writeAll(out.get(), *patched) ||
            ::fchmod(out.get(), before.st_mode & 07777) != 0 || ::fsync(out.get()) != 0) {
            cleanUp();
            return;
        }
    }
    if (beforeReplace) beforeReplace();
    struct stat now {};
    // This check follows the callback, so a profile whose size, time or identity changed meanwhile
    // is kept and the staged copy dropped. lstat looks at a symlink itself, which then differs
    // from the regular file read before.
    if (::lstat(profile.c_str(), &now) != 0 || !sameFile(before, now)) {
        cleanUp();
        return;
    }
    ::rename(repaired.c_str(), profile.c_str());
    cleanUp();
}

} // namespace gwpp::skyferry
