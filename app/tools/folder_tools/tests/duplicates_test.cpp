/*
 * Runs findDuplicates on real files in a temporary folder and checks the JSON reply. Most tests
 * build a small tree, call find and compare the groups, whose order is part of what is expected.
 * Two of them use the stage hook to change the tree in the middle of a job, and the last compares
 * a run with one worker against a run with eight.
 */
#include "folder_fixture.hpp"
#include "tools/folder_tools/duplicates.hpp"
#include "tools/folder_tools/folder_tool_error.hpp"

#include <random>
#include <sys/stat.h>

namespace gwpp::testing {
namespace {

using namespace folder_tools;
using nlohmann::json;

class DuplicatesFixture : public ::testing::Test {
protected:
    // The arena lives only for this call, which is enough because the context merely refers to it
    // and the job is done when findDuplicates returns.
    Result<json> find(std::function<void(const char*)> stage = {}, int workers = 4) {
        tbb::task_arena arena(workers);
        return findDuplicates(temp.path().string(),
                              JobContext{job, arena, base::systemDirectoryCalls(), stage});
    }
    void file(const std::string& name, const std::string& bytes) {
        makeFile(temp.path() / name, bytes);
    }

    TempFolder temp;
    FolderJob job;
};

// Covers the order of groups: larger sizes first, and for the two groups of 500 bytes the first
// path decides, "m/x" before "n/p". The file "unique" has the same size as the "same" files but
// other bytes, so it must be in no group.
TEST_F(DuplicatesFixture, GroupsByContentsInSizeThenPathOrder) {
    file("c", "same");
    file("a", "same");
    file("b", "same");
    file("zero1", "");
    file("zero2", "");
    file("unique", "diff");
    file("h1", std::string(10, 'h'));
    fs::create_hard_link(temp.path() / "h1", temp.path() / "h2");
    file("m/x", std::string(500, 'x'));
    file("m/y", std::string(500, 'x'));
    file("n/p", std::string(500, 'p'));
    file("n/q", std::string(500, 'p'));
    fs::create_symlink(temp.path() / "a", temp.path() / "link");
    ::mkfifo((temp.path() / "pipe").c_str(), 0600);
    const auto reply = find();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["root"], temp.path().string());
    // Six files at the top, "h1" and its hard link, and four in "m" and "n" make 12. The link and
    // the pipe are the two skipped entries.
    EXPECT_EQ((*reply)["files"], 12);
    EXPECT_EQ((*reply)["skipped"], 2);
    EXPECT_EQ((*reply)["unreadable"], 0);
    EXPECT_EQ((*reply)["groups"], json::parse(R"([
        {"size": 500, "paths": ["m/x", "m/y"]},
        {"size": 500, "paths": ["n/p", "n/q"]},
        {"size": 10, "paths": ["h1", "h2"]},
        {"size": 4, "paths": ["a", "b", "c"]},
        {"size": 0, "paths": ["zero1", "zero2"]}])"));
}

TEST_F(DuplicatesFixture, ADifferenceAfterTheFirstChunkKeepsFilesApart) {
    std::string bytes(400'000, 'z');
    file("one", bytes);
    // With chunks of 65,536 bytes this offset falls in the fifth, which covers 262,144 to 327,679;
    // size, start and end of the two files are alike.
    bytes[300'000] = 'y';
    file("two", bytes);
    EXPECT_EQ((*find())["groups"], json::array());
}

// More same-size files than are compared directly, alike at both ends and differing in the
// middle: their digests part them before the comparison.
TEST_F(DuplicatesFixture, ManyFilesAlikeAtTheirEndsAreToldApartInTheMiddle) {
    // Of 20,000 bytes, the first 4,096 and the last 4,096, from 15,904 on, are equal in every
    // file; offset 10,000 lies between them.
    const auto bytes = [](char middle) {
        std::string text(20'000, 'e');
        text[10'000] = middle;
        return text;
    };
    for (const char* name : {"x1", "x2", "x3"})
        file(name, bytes('x'));
    for (const char* name : {"y1", "y2"})
        file(name, bytes('y'));
    // These two have the common size and ends but no partner, so they must be missing from the
    // groups.
    file("u", bytes('u'));
    file("v", bytes('v'));
    const auto reply = find();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["unreadable"], 0);
    EXPECT_EQ((*reply)["groups"], json::parse(R"([
        {"size": 20000, "paths": ["x1", "x2", "x3"]},
        {"size": 20000, "paths": ["y1", "y2"]}])"));
}

TEST_F(DuplicatesFixture, AFileChangedAfterTheWalkIsUnreadableNotADuplicate) {
    file("a", "same");
    file("b", "same");
    file("c", "same");
    const auto reply = find([&](const char* stage) {
        // The walk recorded 4 bytes for "b", which now has 9. It must be counted as unreadable,
        // while "a" and "c" still form a group.
        if (std::string(stage) == "walked") file("b", "same plus");
    });
    EXPECT_EQ((*reply)["unreadable"], 1);
    EXPECT_EQ((*reply)["groups"], json::parse(R"([{"size": 4, "paths": ["a", "c"]}])"));
}

// The smallest path is the first reference: gone after hashing, it is counted once and its
// copies still meet under the next reference.
TEST_F(DuplicatesFixture, AReferenceDeletedAfterHashingCountsOnce) {
    for (const char* name : {"a", "b", "c", "d"})
        file(name, "copy");
    const auto reply = find([&](const char* stage) {
        if (std::string(stage) == "hashed") fs::remove(temp.path() / "a");
    });
    EXPECT_EQ((*reply)["unreadable"], 1);
    EXPECT_EQ((*reply)["groups"], json::parse(R"([{"size": 4, "paths": ["b", "c", "d"]}])"));
}

TEST_F(DuplicatesFixture, NamesInTextOrderAfterNormalisation) {
    // "é" precomposed and decomposed sort alike; "z" after both, "E" before.
    file("\x7a", "t");
    file("cafe\xcc\x81", "t");
    file("E", "t");
    // After normalisation the decomposed name is a prefix of this one, so it comes first although
    // the two spell the accent differently.
    file("caf\xc3\xa9x", "t");
    const auto reply = find();
    EXPECT_EQ((*reply)["groups"][0]["paths"], json({"E", "cafe\xcc\x81", "caf\xc3\xa9x", "z"}));
}

// A generated tree of groups, near-copies and unique files: any number of workers gives the
// same reply, byte for byte.
TEST_F(DuplicatesFixture, ParallelAndSerialRepliesAreIdentical) {
    // A fixed seed gives the same 1,000 files on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int folder = 0; folder < 40; ++folder) {
        for (int i = 0; i < 25; ++i) {
            // Sizes are 1, 70,001, 140,001, 210,001 or 280,001 bytes, so all but the smallest take
            // more than one chunk.
            const int size = 1 + int(random() % 5) * 70'000;
            std::string bytes(std::size_t(size), char('a' + folder % 3));
            // About a third of the files end in a digit, which makes near-copies that differ from
            // their fellows in the last byte alone.
            if (random() % 3 == 0) bytes.back() = char('0' + random() % 10);
            file("f" + std::to_string(folder) + "/n" + std::to_string(i), bytes);
        }
    }
    const auto serial = find({}, 1);
    const auto parallel = find({}, 8);
    ASSERT_TRUE(serial && parallel);
    // Without this, two empty lists of groups would pass as identical.
    EXPECT_FALSE((*serial)["groups"].empty());
    EXPECT_EQ(serial->dump(), parallel->dump());
}

} // namespace
} // namespace gwpp::testing
