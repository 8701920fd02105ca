/*
 * Checks the folder walk and the later reopening of a walked file against real trees on disk.
 * FolderScanRoot::open yields a root, walk records the regular files below it with a stamp each,
 * and withScanned or checkScannedFile takes the root, a relative path and the stamp's revision to
 * tell whether the file is still the same. Several tests alter the tree between these steps or
 * inject failing system calls. The walk is also run with openat2 refused, and both ways must give
 * the same files.
 */
#include "folder_fixture.hpp"
#include "tools/folder_tools/folder_tool_error.hpp"
#include "tools/folder_tools/folder_walk.hpp"
#include "tools/folder_tools/scanned_file.hpp"

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

namespace gwpp::testing {
namespace {

using namespace folder_tools;

// The set makes comparisons independent of the walk's order, but a path recorded twice would show
// only once.
std::set<std::string> keysOf(const WalkResult& walked) {
    std::set<std::string> keys;
    for (const auto& file : walked.files)
        keys.insert(file.path());
    return keys;
}

TEST(FolderFileStampTest, KeepsAllSixtyFourBitsOfTheDevice) {
    struct stat status {};
    // The value is 2^32 + 7 = 4294967303, so cut to 32 bits it would become 7, the device given to
    // the other stamp below.
    status.st_dev = 0x1'0000'0007; // two devices that agree in their low 32 bits
    status.st_ino = 12;
    status.st_size = 3;
    status.st_mtim = {100, 5};
    status.st_ctim = {200, 6};
    // The text runs device, inode, size, then seconds and nanoseconds of the modification time and
    // of the change time.
    EXPECT_EQ(base::FolderFileStamp::of(status).revision(), "4294967303:12:3:100:5:200:6");
    struct stat other = status;
    other.st_dev = 7;
    EXPECT_NE(base::FolderFileStamp::of(status), base::FolderFileStamp::of(other));
}

TEST(PathComponentsTest, RefusesEveryPieceThatIsNotAName) {
    // The last name is built with its length because a plain literal would end at the NUL. System
    // calls would cut it there too and open "a" instead.
    for (const std::string& bad : std::vector<std::string>{"", "a//b", "a/", "/a", ".", "a/./b",
                                                           "..", "a/..", std::string("a\0b", 3)})
        EXPECT_FALSE(pathComponents(bad)) << bad;
    EXPECT_EQ(*pathComponents("a/b c/d"), (std::vector<std::string>{"a", "b c", "d"}));
}

class WalkFixture : public ::testing::Test {
protected:
    // The tree holds five regular files that must be recorded and four entries that must be
    // skipped.
    WalkFixture() {
        const fs::path root = temp.path();
        makeFile(root / "a.txt", "alpha");
        makeFile(root / "empty", "");
        makeFile(root / "sub/deep/b.txt", "beta");
        fs::create_symlink(root / "a.txt", root / "link-to-file");
        fs::create_symlink(root / "sub", root / "link-to-folder");
        ::mkfifo((root / "pipe").c_str(), 0600);
        // The byte 0xff occurs in no valid UTF-8 text.
        makeFile(root / "bad\xff", "x");
        makeFile(root / "caf\xc3\xa9", "nfc");
        // Looks the same as the name above but spells the accent as a separate character. Both
        // must be recorded, so the walk may not normalise names.
        makeFile(root / "cafe\xcc\x81", "nfd");
    }
    // A root that cannot be opened comes back as the same kind of failure as a walk that fails, so
    // callers test one result for both.
    Result<WalkResult> walkWith(const base::DirectoryCalls& calls) {
        auto root = FolderScanRoot::open(temp.path().string(), true, calls);
        if (!root) return root.failure();
        return walk(*root, job);
    }

    TempFolder temp;
    FolderJob job;
};

TEST_F(WalkFixture, RecordsRegularFilesOnlyAndCountsTheRestAsSkipped) {
    InjectedCalls fallback;
    fallback.noOpenat2 = true;
    // The cast gives both pointers one type, without which the braced list could not be deduced.
    for (const base::DirectoryCalls* calls :
         {&base::systemDirectoryCalls(), static_cast<const base::DirectoryCalls*>(&fallback)}) {
        const auto walked = walkWith(*calls);
        ASSERT_TRUE(walked) << walked.error();
        EXPECT_EQ(keysOf(*walked), (std::set<std::string>{"a.txt", "empty", "sub/deep/b.txt",
                                                          "caf\xc3\xa9", "cafe\xcc\x81"}));
        EXPECT_EQ(fileAt(*walked, "empty").stamp.size, 0);
        // two links, the FIFO and the name that is not UTF-8
        EXPECT_EQ(walked->skipped, 4);
        EXPECT_TRUE(walked->unreadable.empty());
    }
    // Shows that openat2 was tried and refused, so the second round did depend on the fallback.
    EXPECT_GT(fallback.openat2Calls, 0);
}

TEST_F(WalkFixture, UnreadableFoldersAreListedAndOnlyAnUnreadableRootFails) {
    InjectedCalls calls;
    // The injected failure matches a whole name in openat and the last piece of a path in openat2,
    // so it strikes whichever call the walk uses.
    calls.unopenable = {"deep"};
    makeFile(temp.path() / "sub2/c.txt", "c");
    calls.unlistable = {"sub2"};
    const auto walked = walkWith(calls);
    ASSERT_TRUE(walked) << walked.error();
    // One folder fails to open and the other opens but fails on its first entry. Both are reported
    // by their path relative to the root, and the walk goes on.
    EXPECT_EQ(walked->unreadable, (std::unordered_set<std::string>{"sub/deep", "sub2"}));
    EXPECT_TRUE(keysOf(*walked).contains("a.txt"));

    InjectedCalls unlistableRoot;
    // For the root itself the same failures end the walk with an error, which names the full path.
    unlistableRoot.unlistable = {temp.path().filename().string()};
    EXPECT_EQ(walkWith(unlistableRoot).error(), "Could not read " + temp.path().string() + ".");
    InjectedCalls unopenableRoot;
    unopenableRoot.unopenable = {temp.path().filename().string()};
    EXPECT_EQ(walkWith(unopenableRoot).error(), "Could not read " + temp.path().string() + ".");
}

TEST_F(WalkFixture, ACancelledJobStopsBeforeTheFirstFolder) {
    // Opening the root takes no job, so it is the walk that notices the cancel.
    job.cancel();
    const auto walked = walkWith(base::systemDirectoryCalls());
    EXPECT_TRUE(isFolderError(walked.failure(), FolderToolError::cancelled));
    EXPECT_EQ(walked.error(), "Folder scan cancelled.");
}

TEST(ScanRootTest, OpensCanonicalPathsAsGivenAndResolvesOnlyWhenAsked) {
    TempFolder temp;
    const std::string real = temp.path().string();
    fs::create_directory(temp.path() / "target");
    fs::create_symlink(temp.path() / "target", temp.path() / "alias");
    const auto& calls = base::systemDirectoryCalls();
    struct Case {
        std::string path;
        bool resolve;
        std::string expected; // the root's path, or the error
    };
    // Without resolving, a path must already be canonical: "/target/../target" is refused, but
    // with resolving it opens as "/target". A link such as alias opens only when resolved, and a
    // relative path is refused even then.
    const Case cases[] = {
        {"/", false, "/"},
        {real + "/", false, invalid_path_message},
        {real + "/", true, real},
        {real + "//target", false, invalid_path_message},
        {real + "/target/../target", false, invalid_path_message},
        {real + "/target/../target", true, real + "/target"},
        {real + "/alias", true, real + "/target"},
        {real + "/alias", false, "Could not read " + real + "/alias."},
        {"relative/x", true, invalid_path_message},
        {real + "/missing", true, "Could not read " + real + "/missing."},
    };
    for (const auto& c : cases) {
        const auto root = FolderScanRoot::open(c.path, c.resolve, calls);
        EXPECT_EQ(root ? root->path() : root.error(), c.expected) << c.path << " " << c.resolve;
    }
}

// The reopen protocol: every way a file can stop being the scanned one fails, and no
// descriptor outlives the call. A link in its place does not even open.
TEST(ReopenTest, AFileThatIsNoLongerTheScannedOneIsChanged) {
    TempFolder temp;
    const auto& calls = base::systemDirectoryCalls();
    const auto path = temp.path() / "d" / "f";
    struct Case {
        const char* name;
        std::function<void()> before; // between the walk and the reopen
        std::function<void()> during; // inside the body
        bool changed;
        // False when the reopen itself must fail, which gives the "Could not read" message instead
        // of the "changed" one.
        bool opens = true;
    };
    const Case cases[] = {
        {"unchanged", [] {}, [] {}, false},
        {"appended", [&] { std::ofstream(path, std::ios::app) << "more"; }, [] {}, true},
        {"replaced by a rename",
         [&] {
             // The new file has the same ten bytes, so neither size nor content gives the
             // replacement away.
             makeFile(temp.path() / "d" / "other", "0123456789");
             fs::rename(temp.path() / "d" / "other", path);
         },
         [] {}, true},
        {"swapped for a link",
         [&] {
             makeFile(temp.path() / "elsewhere", "0123456789");
             fs::remove(path);
             fs::create_symlink(temp.path() / "elsewhere", path);
         },
         [] {}, true, false},
        {"swapped for a link while read", [] {},
         [&] {
             // The open descriptor still reads all ten bytes of the moved file, so it takes a
             // check after the body to notice that the path now leads elsewhere.
             fs::rename(path, temp.path() / "d" / "moved");
             fs::create_symlink(temp.path() / "d" / "moved", path);
         },
         true},
        {"renamed away while read", [] {}, [&] { fs::rename(path, temp.path() / "d" / "moved"); },
         true},
        {"truncated while read", [] {}, [&] { fs::resize_file(path, 3); }, true},
    };
    for (const auto& c : cases) {
        // This deletes the temporary folder itself. makeFile creates it again, and the root has to
        // be opened afresh for each case.
        fs::remove_all(temp.path());
        makeFile(path, "0123456789");
        auto root = FolderScanRoot::open(temp.path().string(), true, calls);
        ASSERT_TRUE(root);
        FolderJob job;
        auto walked = walk(*root, job);
        ASSERT_TRUE(walked);
        const FolderFile file = fileAt(*walked, "d/f");
        c.before();
        // Counted after the change and with the root already open, so a difference can only come
        // from the reopen. The descriptor that the counting itself uses is in both counts.
        const int descriptors = openDescriptors();
        const auto read = withScanned<std::string>(
            *root, file.path(), file.stamp.revision(),
            [&](int fd, std::int64_t size) -> Result<std::string> {
                // Runs with the file open but not yet read, so a truncation to 3 bytes meets a
                // read of the 10 bytes announced in size.
                c.during();
                std::string bytes(std::size_t(size), '\0');
                if (auto failed = readChunk(fd, bytes.size(), "d/f", bytes.data())) return *failed;
                return bytes;
            });
        EXPECT_EQ(openDescriptors(), descriptors) << c.name;
        if (!c.opens)
            EXPECT_EQ(read.error(), "Could not read d/f.") << c.name;
        else if (c.changed)
            EXPECT_EQ(read.error(),
                      "d/f changed after the scan began. Scan again to refresh the results.")
                << c.name;
        else
            EXPECT_EQ(*read, "0123456789") << c.name;
    }
}

TEST(ReopenTest, AnEmptyFileRunsTheBodyWithSizeZero) {
    TempFolder temp;
    makeFile(temp.path() / "empty", "");
    auto root = FolderScanRoot::open(temp.path().string(), true, base::systemDirectoryCalls());
    FolderJob job;
    const auto walked = walk(*root, job);
    const auto& file = fileAt(*walked, "empty");
    // Starts at -1 so that a body that never ran cannot pass for one that got size 0.
    std::int64_t seen = -1;
    const auto done =
        withScanned<Done>(*root, "empty", file.stamp.revision(), [&](int, std::int64_t size) {
            seen = size;
            return Done{};
        });
    EXPECT_TRUE(done);
    EXPECT_EQ(seen, 0);
    // The revision is that of another file, but it plays no part here: a missing path fails on
    // opening.
    EXPECT_EQ(checkScannedFile(*root, "missing", file.stamp.revision())->message,
              "Could not read missing.");
}

// Paths past PATH_MAX: openat2 refuses them, the component walk reaches them.
TEST(LongPathTest, Openat2AndTheComponentWalkAgreeBeyondFourKibibytes) {
    TempFolder temp;
    // With its number each name has at most 202 bytes, within the usual limit of 255 for one name.
    // The 24 names and 23 slashes make 2010 + 2828 + 23 = 4861 bytes, past the 4096 of PATH_MAX.
    const std::string name(200, 'n');
    std::string relative;
    for (int i = 0; i < 24; ++i)
        relative += (relative.empty() ? "" : "/") + name + std::to_string(i);
    // Built one level at a time relative to an open folder.
    int folder = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 24; ++i) {
        const std::string piece = name + std::to_string(i);
        ASSERT_EQ(::mkdirat(folder, piece.c_str(), 0700), 0);
        // The child is opened before its parent is closed, since the parent's descriptor is the
        // only way to reach it.
        const int next = ::openat(folder, piece.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
    }
    const int file = ::openat(folder, "leaf.txt", O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::write(file, "leaf", 4), 4);
    ::close(file);
    ::close(folder);
    ASSERT_GT(relative.size(), 4096u);

    InjectedCalls kernel, fallback;
    fallback.noOpenat2 = true;
    std::vector<std::set<std::string>> seen;
    for (const InjectedCalls* calls : {&kernel, &fallback}) {
        auto root = FolderScanRoot::open(temp.path().string(), true, *calls);
        ASSERT_TRUE(root);
        FolderJob job;
        const auto walked = walk(*root, job);
        ASSERT_TRUE(walked) << walked.error();
        EXPECT_TRUE(walked->unreadable.empty());
        seen.push_back(keysOf(*walked));
        const auto& leaf = fileAt(*walked, relative + "/leaf.txt");
        // An empty result means that the file is unchanged, so reopening also has to cope with the
        // long path.
        EXPECT_FALSE(checkScannedFile(*root, leaf.path(), leaf.stamp.revision()));
    }
    EXPECT_EQ(seen[0], seen[1]);
    // Comparing with the expected path as well keeps two equally empty walks from passing.
    EXPECT_EQ(seen[0], (std::set<std::string>{relative + "/leaf.txt"}));
    EXPECT_GT(kernel.openat2Calls, 0);

    // The folder's own removal would hand the kernel the whole path; go down by descriptors.
    std::vector<int> chain{::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY)};
    // Afterwards chain[0] is the temporary folder and chain[i + 1] the folder numbered i.
    for (int i = 0; i < 24; ++i)
        chain.push_back(::openat(chain.back(), (name + std::to_string(i)).c_str(), O_RDONLY));
    ::unlinkat(chain.back(), "leaf.txt", 0);
    // Goes from the deepest folder up, because a folder can be removed only when empty, and
    // removes each by its name within its parent, chain[i].
    for (int i = 23; i >= 0; --i) {
        ::close(chain[std::size_t(i) + 1]);
        ::unlinkat(chain[std::size_t(i)], (name + std::to_string(i)).c_str(), AT_REMOVEDIR);
    }
    ::close(chain.front());
}

} // namespace
} // namespace gwpp::testing
