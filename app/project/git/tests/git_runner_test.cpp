// The git runner against stand-in programs, and the pure path, line and settings rules.

#include "base/tests/temp_folder.hpp"
#include "project/git/git_paths.hpp"
#include "project/git/git_repository.hpp"
#include "project/git/git_runner.hpp"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace gwpp::git {
namespace {

using namespace std::string_literals;
using testing::TempFolder;

// Gives each test a temporary folder and a runner whose program is a shell script in that folder.
// A second call writes over the same script, so a runner made earlier would then run the new body.
class FakeProgram : public ::testing::Test {
protected:
    // A shell script run in git's place; its arguments start with the fixed prefix.
    Runner runner(const std::string& body, double limit = 3.0,
                  std::vector<std::string> inherited = {}) {
        const std::string path = folder.file("fake-git");
        testing::writeBytes(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return Runner({path, limit}, inherited);
    }
    TempFolder folder;
};

TEST_F(FakeProgram, OutputOfExactlyTheCapIsWholeAndOneByteMoreIsTooLarge) {
    // 70,000 bytes: more than two read chunks.
    const auto fake = runner("head -c \"$8\" /dev/zero");
    // Seven fixed arguments come ahead of the caller's own, so "$8" in the script is the 70000
    // passed here. The caps lie on both sides of the edge: 70,000 takes the output whole, 69,999
    // leaves one byte over.
    for (const std::size_t cap : {std::size_t{70000}, std::size_t{69999}}) {
        const auto result = fake.run("/", {"70000"}, cap);
        EXPECT_EQ(result.data.size(), cap);
        EXPECT_EQ(result.tooLarge, cap < 70000);
        EXPECT_FALSE(result.signalled);
    }
    // The exit status is checked for the whole output only: with the smaller cap it depends on
    // whether the program ends before the signal reaches it.
    const auto exact = fake.run("/", {"70000"}, 70000);
    EXPECT_EQ(exact.status, 0);
}

TEST_F(FakeProgram, TheTimeLimitEndsTheProgramAndDoesNotReachALaterRun) {
    // exec puts sleep in the shell's place, so SIGTERM reaches it. A separate sleep would outlive
    // the shell and hold the pipe open, and run would read on until it ended.
    const auto slow = runner("exec sleep 5", 0.2);
    const auto result = slow.run("/", {}, 100);
    EXPECT_TRUE(result.signalled);
    EXPECT_EQ(result.status, SIGTERM);
    // A new run gets its own deadline, and exit code 3 comes back as a result, not as an
    // exception.
    const auto quick = runner("echo done; exit 3", 0.2).run("/", {}, 100);
    EXPECT_FALSE(quick.signalled);
    EXPECT_EQ(quick.status, 3);
    EXPECT_EQ(quick.data, "done\n");
}

TEST_F(FakeProgram, ArgumentsEnvironmentAndDescriptorsAreExactlyTheGivenOnes) {
    // PWD is filtered out because the shell can set it itself, and sorting in the C locale gives
    // the environment a fixed order.
    const auto fake =
        runner("printf '%s\\n' \"$@\"; echo --; env | grep -v '^PWD=' | LC_ALL=C sort; echo --; ls "
               "/proc/self/fd | wc -l",
               3.0, {"HOME=/home/u", "FOO=bar", "PATH=/evil", "TMPDIR=/t", "LC_ALL=de_DE"});
    // LC_ALL shows the precedence: the inherited de_DE is not on the allow list, C is fixed, and
    // the call's POSIX replaces it. FOO and the inherited PATH are dropped.
    const auto result =
        fake.run("/repo", {"status", "-z"}, 65536, {{"GIT_DIR", "/g"}, {"LC_ALL", "POSIX"}});
    // The count at the end would rise if the pipe's read end or the extra /dev/null descriptor
    // leaked into the child.
    EXPECT_EQ(
        result.data,
        "--no-pager\n-C\n/repo\n-c\ncore.fsmonitor=false\n-c\ncore.hooksPath=/dev/null\n"
        "status\n-z\n--\n"
        "GIT_ALLOW_PROTOCOL=\nGIT_DIR=/g\nGIT_NO_LAZY_FETCH=1\nGIT_OPTIONAL_LOCKS=0\n"
        "GIT_TERMINAL_PROMPT=0\nHOME=/home/u\nLC_ALL=POSIX\nPATH=/usr/bin:/bin:/usr/sbin:/sbin\n"
        "TMPDIR=/t\n--\n"
        // 0, 1, 2 and the one ls opens to list them
        "4\n");
}

TEST_F(FakeProgram, AProgramThatCannotStartIsAnError) {
    // Nothing was written at this path, so the launch itself fails and throws, unlike a program
    // that starts and exits with an error.
    Runner missing({folder.file("absent"), 3.0}, {});
    EXPECT_THROW(missing.run("/", {}, 10), std::runtime_error);
}

TEST(GitRules, OutputLine) {
    // The initialisers are data, status, tooLarge and signalled, in that order.
    EXPECT_EQ(outputLine({"abc\n", 0, false, false}), "abc");
    // One final line feed is removed and no more, so a folder name that itself ends in a line feed
    // is kept whole.
    EXPECT_EQ(outputLine({"abc\n\n", 0, false, false}), "abc\n");
    EXPECT_EQ(outputLine({"abc", 0, false, false}), std::nullopt);
    EXPECT_EQ(outputLine({"", 0, false, false}), std::nullopt);
    EXPECT_EQ(outputLine({"abc\n", 1, false, false}), std::nullopt);
    EXPECT_EQ(outputLine({"abc\n", 0, true, false}), std::nullopt);
    EXPECT_EQ(outputLine({"\xff\n", 0, false, false}), std::nullopt);
}

TEST(GitRules, SafeRelativePaths) {
    // Only a piece of exactly four characters is compared with ".git", so .gitignore and .github
    // pass.
    for (const char* safe : {"a", "a/b.txt", ".gitignore", ".github/workflows/x", "a b/c"})
        EXPECT_TRUE(isSafeRelativePath(safe)) << safe;
    for (const char* unsafe :
         {"", "/a", "a/", "a//b", ".", "a/./b", "..", "a/../b", ".git", "x/.GIT/y", ".Git"})
        EXPECT_FALSE(isSafeRelativePath(unsafe)) << unsafe;
    // The explicit length keeps the NUL in the string; without it the string would end at "a" and
    // pass.
    EXPECT_FALSE(isSafeRelativePath(std::string("a\0b", 3)));
    // One byte over the limit of 1,023.
    EXPECT_FALSE(isSafeRelativePath(std::string(1024, 'a')));
    EXPECT_EQ(joinPath("/", "a/b"), "/a/b");
    EXPECT_EQ(joinPath("/r", "a/b"), "/r/a/b");
    EXPECT_EQ(joinPath("/r", "a/../b"), std::nullopt);
}

TEST(GitRules, RepositoryRootIsTheNearestFolderWithADotGitEntryOfAnyKind) {
    TempFolder folder;
    // repositoryRoot returns a path with its links resolved, so the expected base is resolved as
    // well; otherwise a temporary folder behind a link would not match.
    const std::string base = std::filesystem::canonical(folder.path()).string();
    std::filesystem::create_directories(base + "/repo/.git");
    std::filesystem::create_directories(base + "/repo/sub/linked");
    // Linked worktrees and submodules have a file named .git in place of a folder, and the nearer
    // one must win over repo/.git.
    testing::writeBytes(base + "/repo/sub/linked/.git", "gitdir: /elsewhere\n");
    std::filesystem::create_directories(base + "/plain");
    // Neither repo/a nor b.txt exists, so the search has to climb from a path that is not on disk.
    EXPECT_EQ(repositoryRoot(base + "/repo/a/b.txt"), base + "/repo");
    EXPECT_EQ(repositoryRoot(base + "/repo/sub/linked/x"), base + "/repo/sub/linked");
    EXPECT_EQ(repositoryRoot(base + "/repo/sub/../x"), base + "/repo");
    EXPECT_EQ(repositoryRoot("relative/path"), std::nullopt);
    EXPECT_EQ(resolvedFolder(std::string("/a\0b", 4)), std::nullopt);
}

TEST(GitRules, SettingsAndTheIsolatedConfiguration) {
    // The s suffix keeps the NULs inside the literal. The piece with the byte 0xff is not UTF-8
    // and is dropped, as is the empty piece, and a.b counts once, which leaves four keys.
    const auto settings = parseSettings("core.filemode\nfalse\0core.bare\0"
                                        "a.b\nfirst\0a.b\nsecond\0\xff\nx\0\0k\nline1\nline2\0"s);
    EXPECT_EQ(settings.at("core.filemode"), "false");
    EXPECT_EQ(settings.at("core.bare"), "true");
    EXPECT_EQ(settings.at("a.b"), "second");
    EXPECT_EQ(settings.at("k"), "line1\nline2");
    EXPECT_EQ(settings.size(), 4u);

    EXPECT_EQ(isolatedConfigText({}), "[core]\nrepositoryformatversion = 0\n");
    EXPECT_EQ(isolatedConfigText({{"extensions.objectformat", "sha256"}}),
              "[core]\nrepositoryformatversion = 1\n[extensions]\nobjectFormat = sha256\n");
    // A non-default ref storage alone raises the version, and objectFormat is written along with
    // it.
    EXPECT_EQ(isolatedConfigText({{"extensions.refstorage", "reftable"}}),
              "[core]\nrepositoryformatversion = 1\n[extensions]\nobjectFormat = sha1\n"
              "refStorage = reftable\n");
    // Upper case does not match, so the result is the same short text as for no settings.
    EXPECT_EQ(isolatedConfigText({{"extensions.objectformat", "SHA256"}}),
              "[core]\nrepositoryformatversion = 0\n");

    Repository repository{
        "/r",
        "/r/.git",
        "/r/.git",
        {{"core.symlinks", "false"}, {"core.filemode", "true"}, {"core.bare", "false"}}};
    // core.bare is set but is not in the copied table, so no pair is made for it; table keys
    // without a setting give none either.
    EXPECT_EQ(configArguments(repository),
              (std::vector<std::string>{"-c", "core.filemode=true", "-c", "core.symlinks=false"}));
}

} // namespace
} // namespace gwpp::git
