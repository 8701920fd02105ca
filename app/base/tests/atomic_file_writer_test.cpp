/*
 * Saves real files through writeFileAtomically, with a fresh folder for each case, and checks
 * contents, mode, error text and what else lies in the folder. Hooks in WriteOptions steer the
 * writer: injectFailure fails a chosen step, write replaces the system call, and randomPart
 * supplies the variable part of the temp name. Counting the folder's entries afterwards shows
 * whether a temp file was left behind, after a failed save as well as a good one.
 */
#include "base/atomic_file_writer.hpp"
#include "base/tests/temp_folder.hpp"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace gwpp::base {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask drops
// the file type and keeps the permission, set-id and sticky bits. The struct starts zeroed, so a
// path that cannot be read gives 0.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// Sets the three fields in one call; nullopt asks for no particular mode. Tests that declare a
// local variable named options hide this function.
WriteOptions options(std::optional<mode_t> mode, bool followSymlink, bool exclusive) {
    WriteOptions o;
    o.mode = mode;
    o.followSymlink = followSymlink;
    o.exclusive = exclusive;
    return o;
}

// Counts hidden names too, so a leftover temp file, whose name starts with a dot, raises the
// number.
std::size_t entries(const TempFolder& folder) {
    return std::size_t(std::distance(fs::directory_iterator(folder.path()), {}));
}

TEST(AtomicFileWriter, CreatesAndReplacesKeepingMode) {
    TempFolder folder;
    const std::string path = folder.file("notes.txt");
    ASSERT_TRUE(writeFileAtomically(path, "first").ok());
    EXPECT_EQ(readBytes(path), "first");
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // new file must have mode 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(modeOf(path), 0666 & ~mask);

    // A file created from 0666 has no execute bits, so finding 0754 after the second save shows
    // that the mode came from the replaced file.
    ASSERT_EQ(::chmod(path.c_str(), 0754), 0);
    auto written = writeFileAtomically(path, "second");
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(*written, path);
    EXPECT_EQ(readBytes(path), "second");
    EXPECT_EQ(modeOf(path), 0754u);
    EXPECT_EQ(entries(folder), 1u); // no temp file left behind

    // A mode given in the options wins over the 0754 that the existing file has.
    ASSERT_TRUE(writeFileAtomically(path, "third", options(0600, true, false)).ok());
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST(AtomicFileWriter, WritesThroughSymbolicLinks) {
    TempFolder folder;
    fs::create_directory(folder.path() / "real");
    const std::string target = folder.file("real/doc.txt");
    writeBytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // Two hops of different kinds: "link" holds an absolute path to "hop", and "hop" a relative
    // one that counts from its own folder. The writer has to follow both to reach real/doc.txt.
    fs::create_symlink("real/doc.txt", folder.path() / "hop");
    fs::create_symlink(folder.file("hop"), folder.path() / "link");

    auto written = writeFileAtomically(folder.file("link"), "new");
    ASSERT_TRUE(written.ok()) << written.error();
    // The result names the file that was really written, not the link that was passed in.
    EXPECT_EQ(*written, folder.file("real/doc.txt"));
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link"));
    EXPECT_TRUE(fs::is_symlink(folder.path() / "hop"));
    EXPECT_EQ(readBytes(target), "new");
    EXPECT_EQ(modeOf(target), 0640u);

    // Without following, the new file takes the place of the link itself, so "link" becomes a
    // regular file and the old target keeps "new".
    ASSERT_TRUE(
        writeFileAtomically(folder.file("link"), "own", options(std::nullopt, false, false)).ok());
    EXPECT_FALSE(fs::is_symlink(folder.path() / "link"));
    EXPECT_EQ(readBytes(target), "new");
}

TEST(AtomicFileWriter, ExclusiveNeverReplaces) {
    TempFolder folder;
    const std::string path = folder.file("a.txt");
    ASSERT_TRUE(writeFileAtomically(path, "mine", options(std::nullopt, true, true)).ok());
    // The first exclusive save succeeds because the name is free; the same call again must fail
    // and leave "mine" in place.
    auto second = writeFileAtomically(path, "theirs", options(std::nullopt, true, true));
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), "The file “a.txt” couldn’t be saved because it already exists.");
    EXPECT_EQ(readBytes(path), "mine");
}

TEST(AtomicFileWriter, FailureAtAnyStepLeavesTheOriginal) {
    // One row for each step that can be made to fail, with the errno to inject and the sentence
    // the user must see for it.
    const struct {
        WriteStep step;
        int error;
        const char* message;
    } cases[] = {
        {WriteStep::create, EACCES, "You don’t have permission to save the file “doc.txt”."},
        {WriteStep::write, ENOSPC,
         "The file “doc.txt” couldn’t be saved because there isn’t enough space."},
        {WriteStep::sync, EIO, "The file “doc.txt” couldn’t be saved."},
        {WriteStep::rename, EROFS,
         "The file “doc.txt” couldn’t be saved because the volume is read only."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TempFolder folder;
        const std::string path = folder.file("doc.txt");
        writeBytes(path, "original contents");
        WriteOptions options;
        // Zero lets a step go ahead, so everything before the chosen step really runs. In the
        // rename row the temp file has been written in full by then and still has to be removed.
        options.injectFailure = [&](WriteStep step) { return step == c.step ? c.error : 0; };
        auto result = writeFileAtomically(path, "replacement that must not land", options);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.message);
        // The errno travels in the failure's code beside the sentence, so callers can tell causes
        // apart without reading text.
        EXPECT_EQ(result.failure().code, c.error);
        EXPECT_EQ(readBytes(path), "original contents");
        EXPECT_EQ(entries(folder), 1u);
    }
}

// The name a descriptor was opened under.
std::string nameOf(int fd) {
    // Linux shows each open descriptor as a link to its current path. The name must be read while
    // the file is still being written, as the rename changes it.
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).filename().string();
}

// Two of the names the writer will draw are already taken, one by a link to another file and one
// by a regular file. It must open neither and move on to the third.
TEST(AtomicFileWriter, TheTempFileIsNewAndOwnerOnlyWhatLiesAtItsName) {
    TempFolder folder;
    const std::string path = folder.file("doc.txt");
    writeBytes(path, "original");
    writeBytes(folder.file("victim.txt"), "victim");
    fs::create_symlink("victim.txt", folder.path() / ".doc.txt.planted-link.tmp");
    writeBytes(folder.file(".doc.txt.planted-file.tmp"), "theirs");

    WriteOptions options;
    std::vector<std::string> parts = {"planted-link", "planted-file", "fresh"};
    options.randomPart = [&] {
        // Hands out the names in order. The list holds three, so the writer may ask three times at
        // most.
        std::string part = parts.front();
        parts.erase(parts.begin());
        return part;
    };
    std::string writtenName;
    mode_t modeWhileWriting = 0;
    options.write = [&](int fd, const void* data, std::size_t size) {
        struct stat status {};
        ::fstat(fd, &status);
        // Taken from the open descriptor during the write, because the mode of the finished file
        // would not show who could read the temp file before the rename.
        modeWhileWriting = status.st_mode & 07777;
        writtenName = nameOf(fd);
        return ::write(fd, data, size);
    };
    ASSERT_TRUE(writeFileAtomically(path, "saved", options).ok());
    EXPECT_EQ(readBytes(path), "saved");
    EXPECT_EQ(writtenName, ".doc.txt.fresh.tmp");
    EXPECT_EQ(modeWhileWriting, 0600u);
    EXPECT_EQ(readBytes(folder.file("victim.txt")), "victim");
    EXPECT_TRUE(fs::is_symlink(folder.path() / ".doc.txt.planted-link.tmp"));
    EXPECT_EQ(readBytes(folder.file(".doc.txt.planted-file.tmp")), "theirs");
    // The document, the victim and the two planted entries; the writer's own temp file is gone.
    EXPECT_EQ(entries(folder), 4u);
}

TEST(AtomicFileWriter, AWriteThatMakesNoProgressFails) {
    TempFolder folder;
    const std::string path = folder.file("doc.txt");
    writeBytes(path, "original");
    int calls = 0;
    WriteOptions options;
    // Returning 0 is neither progress nor an error with an errno. The writer must give up on the
    // first such call, which the count of 1 proves.
    options.write = [&](int, const void*, std::size_t) -> ssize_t {
        if (++calls < 100) return 0;
        errno = EFBIG; // a writer that retries is stopped here, not left to loop for ever
        return -1;
    };
    auto result = writeFileAtomically(path, "replacement", options);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result.error(), "The file “doc.txt” couldn’t be saved.");
    EXPECT_EQ(readBytes(path), "original");
    EXPECT_EQ(entries(folder), 1u);
}

TEST(AtomicFileWriter, LongBytesArriveWholeThroughShortWrites) {
    TempFolder folder;
    const std::string path = folder.file("long.txt");
    constexpr std::size_t piece = 4u << 20; // the writer's own piece
    // One byte below a piece, exactly one piece, and three pieces with a remainder of 5 bytes, to
    // catch mistakes at the borders between pieces.
    for (const std::size_t size : {piece - 1, piece, 3 * piece + 5}) {
        SCOPED_TRACE(size);
        writeBytes(path, "the old text");
        std::string bytes(size, '\0');
        // The letters repeat every 26 bytes, and the pattern shifts by one letter every 4099
        // bytes, so a part written at the wrong offset is likely to show in the comparison.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = char('a' + (i * 7 + i / 4099) % 26);
        WriteOptions options;
        std::size_t calls = 0;
        // Each call takes less than asked: the rest must follow from where it stopped.
        options.write = [&](int fd, const void* data, std::size_t count) {
            ++calls;
            return ::write(fd, data, std::min<std::size_t>(count, (1u << 20) + 3));
        };
        ASSERT_TRUE(writeFileAtomically(path, bytes, options).ok());
        EXPECT_EQ(readBytes(path), bytes);
        // The hook takes at most 1048579 bytes a call. The largest size, 12582917 bytes, divides
        // to 11, so a smaller count would mean the hook was bypassed.
        EXPECT_GE(calls, size / ((1u << 20) + 3));
        EXPECT_EQ(entries(folder), 1u);
    }
}

TEST(AtomicFileWriter, TheLongestNamesAreSavedThroughShortenedTempNames) {
    std::string euros;
    for (int i = 0; i < 85; ++i)
        euros += "\xE2\x82\xAC"; // 255 bytes of three-byte characters
    // The temp name adds 22 bytes: two dots, 16 digits and ".tmp". Within 255 bytes only 233
    // remain for the original name, or 231 for the euro signs, as 77 whole characters of three
    // bytes.
    for (const std::string& name : {std::string(255, 'n'), euros}) {
        TempFolder folder;
        const std::string path = folder.file(name);
        writeBytes(path, "old");
        std::string tempName;
        WriteOptions options;
        options.write = [&](int fd, const void* data, std::size_t size) {
            tempName = nameOf(fd);
            return ::write(fd, data, size);
        };
        auto written = writeFileAtomically(path, "new", options);
        ASSERT_TRUE(written.ok()) << written.error();
        EXPECT_EQ(readBytes(path), "new");
        EXPECT_EQ(entries(folder), 1u);
        EXPECT_LE(tempName.size(), 255u);
        // "." + kept + "." + 16 random digits + ".tmp", cut between characters of the name.
        const std::string kept = tempName.substr(1, tempName.size() - 1 - 21);
        EXPECT_TRUE(name.starts_with(kept)) << tempName;
        // For the euro name the kept part must be a multiple of 3 bytes, or a character was cut.
        // For the plain name the divisor 1 makes this check pass for any length.
        EXPECT_EQ(kept.size() % (name == euros ? 3 : 1), 0u) << tempName;
    }
}

TEST(AtomicFileWriter, RefusesFoldersAndSpecialFiles) {
    TempFolder folder;
    fs::create_directory(folder.path() / "dir");
    auto dir = writeFileAtomically(folder.file("dir"), "x");
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(dir.error(), "The file “dir” couldn’t be saved because it is a folder.");

    // A rename over a pipe would succeed and destroy it, so the refusal has to come before that
    // step; the pipe must still be there afterwards.
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
    auto pipe = writeFileAtomically(folder.file("pipe"), "x");
    ASSERT_FALSE(pipe.ok());
    EXPECT_EQ(pipe.error(), "The file “pipe” couldn’t be saved because it is not a regular file.");
    EXPECT_TRUE(fs::is_fifo(folder.path() / "pipe"));

    // The writer does not create missing parent folders.
    auto missingFolder = writeFileAtomically(folder.file("nowhere/a.txt"), "x");
    ASSERT_FALSE(missingFolder.ok());
    EXPECT_EQ(missingFolder.error(),
              "The file “a.txt” couldn’t be saved because the folder doesn’t exist.");
}

} // namespace
} // namespace gwpp::base
