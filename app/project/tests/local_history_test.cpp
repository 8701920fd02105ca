/*
 * Exercises the snapshot history kept for each document and the save step that feeds it. The first
 * fixture builds histories over a temporary folder with hand-driven clocks, so spacing and
 * snapshot times can be tested without waiting. Tests then look at both the files on disk and the
 * parsed listing, since a listing passes over some files. The second fixture adds a card store and
 * a save helper, which carries out a save and then records the snapshots it returned. Its tests
 * follow the order of a save: carry-over and the old text come before the write, so a failure
 * there leaves the document untouched.
 */
#include "base/digest.hpp"
#include "base/tests/temp_folder.hpp"
#include "project/local_history.hpp"
#include "project/tests/fake_card_records.hpp"
#include "project/workspace_services.hpp"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace gwpp {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using project::LocalHistory;

const std::string locked_text = "-----BEGIN GLYPHWICK++ VAVODU+4 LOCKED FILE-----\nAAAA\n"
                                "-----END GLYPHWICK++ VAVODU+4 LOCKED FILE-----\n";

// The mask drops the file type and keeps the permission bits, including the set-id and sticky
// bits.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

class LocalHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Symbolic links in the temporary path are resolved once here, so paths built from base
        // compare equal as text. The support folder is left for the history to create, which lets
        // a test check the mode it gets.
        base = fs::canonical(folder.path()).string();
        support = base + "/support";
        fs::create_directories(base + "/docs");
    }
    // Each call gives a history with an empty memory over the same folder, which is how a restart
    // is staged. The first clock stands still until a test moves it; the second gains a
    // millisecond at each reading, so successive snapshots get distinct times. Both clocks refer
    // to the fixture, which must outlive the history.
    LocalHistory store() {
        return LocalHistory(support + "/History", support,
                            {[this] { return monotonic; }, [this] { return wall += 0.001; }});
    }
    // A missing folder yields an empty list, because the error code keeps the iterator from
    // throwing. The names come in no particular order.
    std::vector<std::string> files(const LocalHistory& history, const std::string& key) const {
        std::vector<std::string> names;
        std::error_code absent;
        for (const auto& entry : fs::directory_iterator(history.keyFolder(key), absent))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Keeps the order of the listing, which is newest first.
    std::vector<std::string> texts(const LocalHistory& history, const std::string& key) const {
        std::vector<std::string> out;
        for (const auto& snapshot : history.list(key))
            out.push_back(snapshot["text"]);
        return out;
    }

    testing::TempFolder folder;
    std::string base, support;
    double monotonic = 1000, wall = 1.7e9;
};

TEST_F(LocalHistoryTest, SpacingAndHashRules) {
    struct Step {
        const char* name;
        double advance;
        std::string text;
        bool force;
        std::size_t filesAfter;
    };
    // With the clock starting at 1000, the first text is written at once and the try at 1010 is
    // too early. The one at 1016 passes, since spacing counts from the last written snapshot and
    // not from the refused try. Forcing skips the spacing but not the comparison with the last
    // text: b at 1017 adds nothing, while c at 1118 is written one second after another try.
    const Step steps[] = {
        {"first unforced", 0, "a", false, 1},
        {"unforced 10 s later", 10, "b", false, 1},
        {"unforced 16 s after the first", 6, "b", false, 2},
        {"forced, same text", 1, "b", true, 2},
        {"unforced, same text, long after", 100, "b", false, 2},
        {"forced, other text, 1 s later", 1, "c", true, 3},
    };
    LocalHistory history = store();
    for (const auto& step : steps) {
        monotonic += step.advance;
        wall += step.advance;
        history.record("/docs/a.txt", "a.txt", step.text, step.force);
        EXPECT_EQ(files(history, "/docs/a.txt").size(), step.filesAfter) << step.name;
    }
    EXPECT_EQ(texts(history, "/docs/a.txt"), (std::vector<std::string>{"c", "b", "a"}));

    // A restart remembers no last snapshot: the same text is written again.
    LocalHistory restarted = store();
    // No time has passed and the call is unforced, so the spacing is forgotten by a restart as
    // well.
    restarted.record("/docs/a.txt", "a.txt", "c", false);
    EXPECT_EQ(files(restarted, "/docs/a.txt").size(), 4u);
}

TEST_F(LocalHistoryTest, FormatAndModesKeepTheFolderAboveTheSupportFolder) {
    ::chmod(base.c_str(), 0755);
    LocalHistory history = store();
    history.record("key é", "Notes", "text \"quoted\"\n", false);
    const auto names = files(history, "key é");
    ASSERT_EQ(names.size(), 1u);
    const std::string key = history.keyFolder("key é");
    // The folder is named by the key's digest, so spaces, slashes and accents in a key never reach
    // the file system.
    EXPECT_EQ(key, support + "/History/" + base::hexDigestOf(base::DigestKind::sha256, "key é"));
    const json snapshot = json::parse(testing::readBytes(key + "/" + names[0]));
    EXPECT_EQ(names[0], snapshot["id"].get<std::string>() + ".json");
    EXPECT_EQ(snapshot["id"].get<std::string>().size(), 36u);
    // The cast matters because islower is undefined for a negative char.
    for (char c : snapshot["id"].get<std::string>())
        EXPECT_FALSE(std::islower(static_cast<unsigned char>(c)));
    EXPECT_EQ(snapshot["name"], "Notes");
    EXPECT_EQ(snapshot["text"], "text \"quoted\"\n");
    // The wall clock moves only when read, so it still holds the value given to this snapshot.
    EXPECT_DOUBLE_EQ(snapshot["time"].get<double>(), wall);
    EXPECT_EQ(snapshot["hash"], base::hexDigestOf(base::DigestKind::sha256, "text \"quoted\"\n"));
    // The five members are id, name, text, time and hash; a further one would fail here.
    EXPECT_EQ(snapshot.size(), 5u);
    EXPECT_EQ(modeOf(key + "/" + names[0]), 0600u);
    // The history's own folders are private to the user, while the folder above them keeps the
    // mode set at the start.
    for (const std::string& owned : {support, support + "/History", key})
        EXPECT_EQ(modeOf(owned), 0700u) << owned;
    EXPECT_EQ(modeOf(base), 0755u);
}

TEST_F(LocalHistoryTest, ASnapshotIsWrittenOnlyOnceNoSaveHoldsTheHistory) {
    LocalHistory history = store();
    // Two holds show that they are counted: releasing the first is not enough.
    auto hold = history.savesFirst().hold();
    auto second = history.savesFirst().hold();
    // Recording needs its own thread, because it waits for holds that this thread has yet to
    // release. The pauses give it time to reach that wait.
    std::thread recording([&] { history.record("/docs/a.txt", "a.txt", "text", true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    hold.release();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(files(history, "/docs/a.txt").empty()); // one save still holds it
    second.release();
    // Joining first makes sure the snapshot is complete before it is listed.
    recording.join();
    EXPECT_EQ(texts(history, "/docs/a.txt"), std::vector<std::string>{"text"});
}

TEST_F(LocalHistoryTest, LockedTextsAreNeverRecorded) {
    LocalHistory history = store();
    // Forcing does not get a locked text recorded, nor does white space in front of it.
    history.record("k", "k", "  \n" + locked_text, true);
    history.record("k", "k", std::string(129, ' ') + locked_text, true);
    EXPECT_TRUE(files(history, "k").empty());
    // The session's quick test looks at 128 characters only; the recording still refuses.
    const json late = {{"id", "d1"}, {"text", std::string(129, ' ') + locked_text}};
    EXPECT_TRUE(WorkspaceServices::shouldRecordHistory(late, std::nullopt, false));
    // One line break leaves the locked head within the part the quick test looks at.
    const json early = {{"id", "d1"}, {"text", "\n" + locked_text}};
    EXPECT_FALSE(WorkspaceServices::shouldRecordHistory(early, std::nullopt, false));
}

TEST_F(LocalHistoryTest, PruningRemovesTheOldestByModificationTime) {
    LocalHistory history = store();
    for (int i = 0; i < 100; ++i)
        history.record("k", "k", "v" + std::to_string(i), true);
    const std::string key = history.keyFolder("k");
    // The listing order says nothing: the staged times decide, and one file is oldest.
    std::string oldest;
    int n = 0;
    for (const auto& entry : fs::directory_iterator(key)) {
        // These times run from about 1000 to 900 hours ago, so the 5000 hours given below make the
        // chosen file the oldest by far. The place 37 is arbitrary.
        const auto when = fs::file_time_type::clock::now() - std::chrono::hours(1000 - n);
        fs::last_write_time(entry.path(), when);
        if (n++ == 37)
            oldest = entry.path().filename().string();
        else
            fs::last_write_time(entry.path(), when + std::chrono::hours(1));
    }
    fs::last_write_time(key + "/" + oldest,
                        fs::file_time_type::clock::now() - std::chrono::hours(5000));
    // This would be the 101st file; pruning brings the count back to 100 and must remove the
    // staged one.
    history.record("k", "k", "v100", true);
    const auto names = files(history, "k");
    EXPECT_EQ(names.size(), 100u);
    EXPECT_EQ(std::count(names.begin(), names.end(), oldest), 0);
}

TEST_F(LocalHistoryTest, ListingForgettingAndADamagedFile) {
    LocalHistory history = store();
    EXPECT_EQ(history.list("none"), json::array());
    history.record("k", "k", "one", true);
    // Puts the second snapshot clearly later, so that it is listed first.
    wall += 5;
    history.record("k", "k", "two", true);
    const std::string key = history.keyFolder("k");
    // Only names ending in .json are read as snapshots, so this text cannot damage the listing.
    testing::writeBytes(key + "/notes.txt", "ignored");
    testing::writeBytes(key + "/array.json", "[1]"); // not an object: passed over
    EXPECT_EQ(texts(history, "k"), (std::vector<std::string>{"two", "one"}));

    // Unlike the array above, text that does not parse fails the whole listing, and the message
    // gives the file's name without its folder.
    testing::writeBytes(key + "/broken.json", "{\"id\":");
    try {
        history.list("k");
        ADD_FAILURE() << "a damaged file must fail the listing";
    } catch (const AppError& failure) {
        EXPECT_STREQ(failure.what(), "The history file broken.json is damaged.");
    }

    // The whole folder goes, along with the damaged file and the stray ones.
    history.forget("k");
    EXPECT_FALSE(fs::exists(key));
    // Forgetting also drops the last snapshot: the same text is written again; an automatic
    // snapshot still keeps its spacing.
    history.record("k", "k", "two", true);
    EXPECT_EQ(files(history, "k").size(), 1u);
    history.forget("k");
    // The text is new, so the spacing alone refuses it. A refused snapshot does not create the
    // folder either.
    history.record("k", "k", "three", false);
    EXPECT_FALSE(fs::exists(key));
}

TEST_F(LocalHistoryTest, CarryOverCopiesWhatIsMissingWithModesAndTimes) {
    LocalHistory history = store();
    history.record("old", "a", "first", true);
    history.record("old", "a", "second", true);
    history.record("new", "b", "own", true);
    // The old key holds two files and the new one its own. The copy below gives the new key a
    // second file under an old name, so the carry-over has one left to bring and ends at three.
    const std::string from = history.keyFolder("old"), to = history.keyFolder("new");
    const auto oldNames = files(history, "old");
    // A name the new key already holds keeps the new key's file.
    fs::copy_file(to + "/" + files(history, "new")[0], to + "/" + oldNames[0],
                  fs::copy_options::overwrite_existing);
    ::chmod((from + "/" + oldNames[1]).c_str(), 0640);
    // An old time makes a lost one visible. It has to survive the copy because pruning goes by
    // modification time, and a carried snapshot would otherwise pass for a recent one.
    const auto staged = fs::file_time_type::clock::now() - std::chrono::hours(50);
    fs::last_write_time(from + "/" + oldNames[1], staged);

    history.carryOver("old", "new");
    // Carrying a key onto itself, or from a key without a folder, changes nothing.
    history.carryOver("old", "old");
    history.carryOver("missing", "new");
    EXPECT_EQ(files(history, "new").size(), 3u);
    EXPECT_EQ(json::parse(testing::readBytes(to + "/" + oldNames[0]))["text"], "own");
    EXPECT_EQ(modeOf(to + "/" + oldNames[1]), 0640u);
    EXPECT_EQ(fs::last_write_time(to + "/" + oldNames[1]), staged);
    EXPECT_EQ(modeOf(to), 0700u);
    // The snapshots are copied, not moved, so the old key keeps both.
    EXPECT_EQ(files(history, "old").size(), 2u);
}

// The save's hook: history around the write, the image-card record after it.
class AfterSaveTest : public LocalHistoryTest {
protected:
    void SetUp() override {
        // The base fixture goes first, since store() needs the support path it sets.
        LocalHistoryTest::SetUp();
        history.emplace(store());
    }
    // Returns an empty string on success and the failure's message otherwise. Snapshots are
    // recorded in a second step, after afterSave has returned them.
    std::string save(const std::string& path, const std::string& text,
                     json request = json::object()) {
        const auto skip = request.find("skipHistory");
        // The type is checked before the value is taken, because get<bool> throws on a number; a
        // skipHistory of 1 therefore counts as false.
        const bool skipHistory = skip != request.end() && skip->is_boolean() && skip->get<bool>();
        try {
            const auto snapshots = WorkspaceServices::afterSave(
                *history, &cards, skipHistory, request, path, std::nullopt, text, text);
            WorkspaceServices::recordSnapshots(*history, snapshots, text);
            return "";
        } catch (const std::exception& failure) {
            return failure.what();
        }
    }
    // Optional because it can be built only once SetUp knows the paths.
    std::optional<LocalHistory> history;
    testing::FakeCardRecords cards;
};

TEST_F(AfterSaveTest, HistoryAroundTheWrite) {
    const std::string doc = base + "/docs/a.txt";
    struct Case {
        const char* name;
        std::string before; // empty: no file yet
        std::string text;
        json request;
        std::vector<std::string> texts; // newest first, after the save
    };
    // The rows share one document and one history, so their order matters. The third save leaves
    // no trace, which is why the fourth adds both three, found in the file, and four. In the
    // second row the old text one is already the last snapshot and is not repeated.
    const Case cases[] = {
        {"new file: the saved text only", "", "one", json::object(), {"one"}},
        {"existing file: old and new", "one", "two", json::object(), {"two", "one"}},
        {"skipHistory: nothing", "two", "three", {{"skipHistory", true}}, {"two", "one"}},
        {"non-boolean skipHistory counts as false",
         "three",
         "four",
         {{"skipHistory", 1}},
         {"four", "three", "two", "one"}},
        {"locked save: nothing",
         "four",
         locked_text,
         {{"historyKey", "/elsewhere"}},
         {"four", "three", "two", "one"}},
    };
    // If the locked save carried over its historyKey, this text would turn up in the last row's
    // list.
    history->record("/elsewhere", "x", "kept elsewhere", true);
    for (const auto& c : cases) {
        if (c.before.empty())
            fs::remove(doc);
        else
            testing::writeBytes(doc, c.before);
        // The spacing clock stays still throughout, so these snapshots do not depend on time
        // having passed.
        wall += 1;
        EXPECT_EQ(save(doc, c.text, c.request), "") << c.name;
        EXPECT_EQ(testing::readBytes(doc), c.text) << c.name;
        EXPECT_EQ(texts(*history, doc), c.texts) << c.name;
    }
}

TEST_F(AfterSaveTest, HistoryKeyCarriesOverAndCardsGoWithLockedText) {
    const std::string doc = base + "/docs/b.txt";
    history->record("Untitled-3", "Untitled", "draft", true);
    wall += 1;
    // The draft recorded under the temporary key moves into the history of the saved path, below
    // the final text.
    EXPECT_EQ(save(doc, "final", {{"historyKey", "Untitled-3"}}), "");
    EXPECT_EQ(texts(*history, doc), (std::vector<std::string>{"final", "draft"}));

    cards.records[doc] = {"r", json::array()};
    EXPECT_EQ(save(doc, "plain", {{"purgeImageCards", false}}), "");
    EXPECT_TRUE(cards.records.count(doc));
    // Locked text drops the card record without being asked to, even when history is skipped.
    // Plain text drops it only on purgeImageCards, as the saves before and after show.
    EXPECT_EQ(save(doc, locked_text, {{"skipHistory", true}}), "");
    EXPECT_FALSE(cards.records.count(doc));
    cards.records[doc] = {"r", json::array()};
    EXPECT_EQ(save(doc, "again", {{"purgeImageCards", true}}), "");
    EXPECT_FALSE(cards.records.count(doc));
}

TEST_F(AfterSaveTest, AFailureBeforeTheWriteLeavesTheFile) {
    const std::string doc = base + "/docs/c.txt";
    testing::writeBytes(doc, "before");
    // A snapshot that cannot be copied fails the carry-over.
    fs::create_directories(history->keyFolder("old") + "/x.json");
    EXPECT_NE(save(doc, "after", {{"historyKey", "old"}}), "");
    EXPECT_EQ(testing::readBytes(doc), "before");
    // A history folder that cannot be made fails the snapshot of the old text.
    fs::remove_all(support + "/History");
    // With a plain file in place of the folder, making a key's folder below it fails with ENOTDIR,
    // and that message reaches the caller. The document still holds the text from the start, as
    // the first failed save did not change it.
    testing::writeBytes(support + "/History", "");
    EXPECT_EQ(save(doc, "after"), std::strerror(ENOTDIR));
    EXPECT_EQ(testing::readBytes(doc), "before");
}

} // namespace
} // namespace gwpp
