/*
 * Runs write_file_atomic against real files in a throwaway folder. A test puts a target in place,
 * makes the write, and then checks the result, the target's text and that no .gwpp-tmp- file is
 * left. WriteCalls lets a test swap a single system call for its own, so that one step can fail or
 * be watched while the others really run. The FileStamp handed over stands for the file as the
 * caller last read it, so it has to be taken before the write begins.
 */
#include "../vault_keys/key_material_fixture.hpp"
#include "crypto4/atomic_write.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace gwpp::crypto4 {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool has_temp_files(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".gwpp-tmp-")) return true;
    return false;
}

FileStamp stamp_of(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return FileStamp::of(status);
}

TEST(WriteFileAtomic, ReplacesTheTargetKeepingItsModeAndWritesOwnerOnlyMeanwhile) {
    testing::TempFolder folder;
    const std::string target = folder / "notes.txt";
    std::ofstream(target) << "old";
    // A mode other than the 0600 expected during the write, so the two checks below can't pass by
    // mistaking one for the other.
    fs::permissions(target, fs::perms(0640));
    WriteCalls calls;
    mode_t mode_while_writing = 0;
    int interrupted = 0;
    calls.write = [&](int fd, const void* data, size_t size) -> ssize_t {
        struct stat status {};
        ::fstat(fd, &status);
        // The mask drops the file-type bits that st_mode also carries; without it the value could
        // not equal 0600.
        mode_while_writing = status.st_mode & 07777;
        if (interrupted++ == 0) {
            errno = EINTR;
            return -1;
        }
        // After the one interrupted call, the 8 bytes of "new text" go out as 3, 3 and 2, so a
        // writer that stopped after one short write would leave "new".
        return ::write(fd, data, std::min<size_t>(size, 3)); // short pieces are continued
    };
    ASSERT_TRUE(write_file_atomic(target, "new text", stamp_of(target), calls));
    EXPECT_EQ(read_text(target), "new text");
    EXPECT_EQ(mode_while_writing, 0600u);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
    EXPECT_FALSE(has_temp_files(folder.path()));
}

TEST(WriteFileAtomic, TheLongestNameIsReplacedThroughAShortenedTemporaryName) {
    testing::TempFolder folder;
    // 251 letters plus ".txt" make 255 bytes, the usual limit for one file name on Linux, so a
    // temporary name that added its prefix to the whole name would be refused.
    const std::string target = folder / (std::string(251, 'n') + ".txt");
    std::ofstream(target) << "old";
    Result<Written> written = write_file_atomic(target, "new", stamp_of(target));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_text(target), "new");
    EXPECT_FALSE(has_temp_files(folder.path()));
}

TEST(WriteFileAtomic, AFailedStepLeavesTheTargetAndNoTemporaryFile) {
    const auto failing = [](int code) {
        // The generic parameter pack lets one lambda stand in for write, fsync and rename, whose
        // signatures differ. The code is captured by value because it has to outlive the call to
        // failing.
        return [code](auto...) {
            errno = code;
            return -1;
        };
    };
    struct Row {
        const char* name;
        WriteCalls calls;
        std::string error;
    };
    WriteCalls write_fails, zero_write, fsync_fails, close_fails, rename_fails;
    write_fails.write = failing(ENOSPC);
    // Returning 0 sets no errno, so this row expects a sentence of its own rather than a system
    // error text.
    zero_write.write = [](int, const void*, size_t) -> ssize_t { return 0; };
    fsync_fails.fsync = failing(EIO);
    // The descriptor is really closed so that the row doesn't leak it, and errno is set afterwards
    // because the real close may change it.
    close_fails.close = [](int fd) {
        ::close(fd);
        errno = EIO;
        return -1;
    };
    rename_fails.rename = failing(EXDEV);
    const Row rows[] = {
        {"write", write_fails, "No space left on device"},
        {"zero-byte write", zero_write, "The file could not be written completely."},
        {"fsync", fsync_fails, "Input/output error"},
        {"close", close_fails, "Input/output error"},
        {"rename", rename_fails, "Invalid cross-device link"},
    };
    for (const Row& row : rows) {
        // A new folder for each row keeps one row's leftovers from being blamed on the next.
        testing::TempFolder folder;
        const std::string target = folder / "keep.txt";
        std::ofstream(target) << "precious";
        Result<Written> written = write_file_atomic(target, "replacement", std::nullopt, row.calls);
        ASSERT_FALSE(written) << row.name;
        EXPECT_EQ(written.error(), row.error) << row.name;
        EXPECT_EQ(read_text(target), "precious") << row.name;
        EXPECT_FALSE(has_temp_files(folder.path())) << row.name;
    }
}

TEST(WriteFileAtomic, RefusesBadPathsAFolderTargetAndAnOutsideChange) {
    EXPECT_EQ(write_file_atomic("", "x").error(), "Invalid file path.");
    EXPECT_EQ(write_file_atomic("/", "x").error(), "Invalid file path.");

    testing::TempFolder folder;
    const std::string busy = folder / "busy";
    fs::create_directories(fs::path(busy) / "inside");
    EXPECT_FALSE(write_file_atomic(busy, "x"));
    EXPECT_TRUE(fs::is_directory(busy));
    EXPECT_FALSE(has_temp_files(folder.path()));

    const std::string target = folder / "shared.txt";
    std::ofstream(target) << "as read";
    const FileStamp read_stamp = stamp_of(target);
    WriteCalls calls;
    // The edit lands when the new bytes are already written but the target is not yet replaced. A
    // stamp compared only at the start would still match and the edit would be lost, so the
    // comparison has to come after the sync.
    calls.fsync = [&](int fd) {
        std::ofstream(target, std::ios::app) << " + an edit from elsewhere";
        return ::fsync(fd);
    };
    EXPECT_EQ(write_file_atomic(target, "locked", read_stamp, calls).error(), file_changed);
    EXPECT_EQ(read_text(target), "as read + an edit from elsewhere");
    EXPECT_FALSE(has_temp_files(folder.path()));
}

} // namespace
} // namespace gwpp::crypto4
