/*
 * Checks file watching in stages: sorting paths into folders to watch, the watcher with scripted
 * events and virtual timers, the same watcher on real inotify, and the page action that sets the
 * list. An event is handled on the watcher's queue, waits there for 100 ms so that a burst counts
 * once, and is then reported through the main queue. A test with virtual time must therefore
 * advance the timers first and run the main queue second before it counts calls.
 */
#include "app_fixture.hpp"
#include "base/tests/temp_folder.hpp"
#include "bridge/file_watch_action.hpp"
#include "platform/file_events.hpp"
#include "platform/headless/scripted_file_events.hpp"
#include "platform/headless/virtual_main_queue.hpp"
#include "platform/headless/virtual_queue_timers.hpp"
#include "project/file_watch.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace gwpp {
namespace {

namespace fs = std::filesystem;
namespace flags = platform::file_event_flags;
using testing::TempFolder;
using testing::writeBytes;

// The path must exist, or canonical throws. Expected values are resolved this way because the
// watcher reports folders with their links followed.
std::string real(const fs::path& path) {
    return fs::canonical(path).string();
}

TEST(FileWatchConfiguration, GroupsFilesUnderTheirOutermostResolvedFolders) {
    TempFolder temp;
    const auto top = temp.path();
    fs::create_directories(top / "a" / "b");
    fs::create_directories(top / "real");
    fs::create_symlink(top / "real", top / "link");
    // Covers two files in one folder, a nested folder, a folder reached through a link, and a file
    // whose parents don't exist.
    const std::vector<std::string> files = {
        (top / "a" / "x").string(), (top / "a" / "y").string(), (top / "a" / "b" / "z").string(),
        (top / "link" / "w").string(), (top / "gone" / "deeper" / "v").string()};

    std::vector<std::string> folders;
    const auto configuration = FileWatch::checkTargets(files, &folders);

    const auto a = real(top / "a"), resolved = real(top / "real"), base = real(top);
    // "a/b" lies inside "a"; the missing folders are watched from the temp folder itself.
    EXPECT_EQ(configuration.roots, (std::set<std::string>{base}));
    // Unlike roots, this keeps each resolved folder separately, nested ones included. "a" appears
    // once although it holds both x and y.
    EXPECT_EQ(folders, (std::vector<std::string>{base, a, a + "/b", resolved}));
    // Targets use resolved folders: link/w becomes real/w, and the missing part gone/deeper/v is
    // added to the nearest folder that exists.
    EXPECT_EQ(configuration.targets,
              (std::set<std::string>{a + "/x", a + "/y", a + "/b/z", resolved + "/w",
                                     base + "/gone/deeper/v"}));
    // Keys here keep the caller's spelling, unlike the targets, and a folder that isn't there has
    // the value "missing".
    EXPECT_EQ(configuration.parents.at((top / "gone" / "deeper").string()), "missing");
    struct stat status {};
    ASSERT_EQ(::stat(a.c_str(), &status), 0);
    // Device and inode identify the folder itself, so another one put at the same path can be told
    // apart.
    EXPECT_EQ(configuration.parents.at((top / "a").string()),
              std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino));
}

// Member order matters: watch is declared last and so destroyed first, while the queue, timers and
// counter it refers to still exist.
struct ScriptedWatch {
    headless::VirtualMainQueue main;
    headless::VirtualQueueTimers timers;
    std::shared_ptr<headless::ScriptedFileEvents::State> events;
    int calls = 0;
    std::unique_ptr<FileWatch> watch;

    ScriptedWatch() {
        auto source = std::make_unique<headless::ScriptedFileEvents>();
        // Taken before the source is moved into the watcher. The shared state is the test's only
        // way to reach it afterwards.
        events = source->state();
        watch = std::make_unique<FileWatch>([this] { ++calls; }, main, std::move(source), &timers);
    }
    // Runs the work on the watcher's queue and waits, so a test never reads the watcher's state
    // while the queue is changing it. The result type needs a default constructor.
    template <typename F>
    auto onQueue(F work) {
        decltype(work()) result;
        watch->queue().sync([&] { result = work(); });
        return result;
    }
    std::optional<std::string> list(std::vector<std::string> paths) {
        return onQueue([&] { return watch->watch(paths); });
    }
    void send(std::vector<platform::FileEvent> batch) {
        watch->queue().sync([&] {
            // With no stream running there is no callback, and the batch goes nowhere.
            if (events->onBatch) events->onBatch(batch);
        });
    }
    void advance(double seconds) {
        // A timer that fires posts its report to the main queue, so that queue has to run second.
        timers.advance(seconds, watch->queue());
        main.runPending();
    }
};

TEST(FileWatch, AnEqualListInAnotherSpellingDoesNotRebuild) {
    TempFolder temp;
    ScriptedWatch w;
    const auto a = temp.file("a.txt"), b = temp.file("b.txt");
    ASSERT_FALSE(w.list({a, b}));
    const auto revision = w.onQueue([&] { return w.watch->revision(); });
    // The order, a duplicate and a longer spelling all come down to the same two files. No "sub"
    // folder exists, so the path is shortened as text, without asking the disk.
    ASSERT_FALSE(w.list({b, a, a, temp.path().string() + "/./sub/../a.txt"}));
    EXPECT_EQ(w.onQueue([&] { return w.watch->revision(); }), revision);
    EXPECT_EQ(w.events->started, 1);

    // One bad path refuses the whole list and keeps the old one.
    EXPECT_EQ(w.list({a, "relative.txt"}), std::string(invalid_watch_path_message));
    // The explicit length keeps the NUL inside the path. A C call would stop there and watch "/x"
    // instead.
    EXPECT_EQ(w.list({std::string("/x\0y", 4)}), std::string(invalid_watch_path_message));
    EXPECT_EQ(w.onQueue([&] { return w.watch->files(); }), (std::vector<std::string>{a, b}));

    w.watch->queue().sync([&] { w.watch->close(); });
    EXPECT_EQ(w.list({a}), std::string(file_watcher_closed_message));
}

TEST(FileWatch, TellsThePageOnceAfterABurstThatConcernsAWatchedFile) {
    TempFolder temp;
    ScriptedWatch w;
    // "sub" exists but "sub/missing" does not, so the second target waits for a folder that is yet
    // to appear.
    fs::create_directories(temp.path() / "sub");
    const auto folder = real(temp.path());
    ASSERT_FALSE(w.list({temp.file("a.txt"), temp.file("sub/missing/b.txt")}));

    struct Case {
        const char* name;
        platform::FileEvent event;
        bool tells;
    };
    // The flag decides the two middle cases. A plain event on sub/missing concerns no target, but
    // an event on it as a folder may have brought b.txt along. Dropped events, a changed root and
    // an unmount count wherever they happen, because a change could have been missed.
    const Case cases[] = {
        {"the watched file", {folder + "/a.txt", 0}, true},
        {"with a trailing slash", {folder + "/a.txt/", 0}, true},
        {"another file", {folder + "/other.txt", 0}, false},
        {"a file event on a folder of a target", {folder + "/sub/missing", 0}, false},
        {"a folder holding a target", {folder + "/sub/missing", flags::item_is_folder}, true},
        {"dropped events anywhere", {"/elsewhere", flags::kernel_dropped}, true},
        {"a replaced root", {folder, flags::root_changed}, true},
        {"an unmount", {"/mnt", flags::unmount}, true},
    };
    for (const auto& c : cases) {
        w.calls = 0;
        // Two batches of 50 events must end in a single call. The steps of 50 and 60 ms fall on
        // either side of the 100 ms wait.
        std::vector<platform::FileEvent> burst(50, c.event);
        w.send(burst);
        w.send(burst);
        w.advance(0.05);
        EXPECT_EQ(w.calls, 0) << c.name; // not before 100 ms
        w.advance(0.06);
        EXPECT_EQ(w.calls, c.tells ? 1 : 0) << c.name;
    }
}

TEST(FileWatch, IgnoresBatchesOfAReplacedStreamAndWhileOff) {
    TempFolder temp;
    ScriptedWatch w;
    const auto target = real(temp.path()) + "/a.txt";
    ASSERT_FALSE(w.list({temp.file("a.txt")}));
    // Copied while the first stream is running, to play a callback that arrives after its stream
    // was replaced.
    const auto oldBatch = w.events->onBatch;
    fs::create_directories(temp.path() / "b");
    ASSERT_FALSE(w.list({temp.file("a.txt"), temp.file("b/c.txt")}));
    // The path is still watched, so the event would be told if it came from the current stream.
    w.watch->queue().sync([&] { oldBatch({{target, 0}}); });
    w.advance(0.2);
    EXPECT_EQ(w.calls, 0);

    w.watch->queue().sync([&] { w.watch->refresh(false); });
    EXPECT_FALSE(w.events->onBatch); // stopped: nothing left running
    // Long enough for several ticks, none of which may start the stream again while watching is
    // off.
    w.advance(5);
    EXPECT_EQ(w.calls, 0);
    // Switched on again, the page hears exactly once.
    w.watch->queue().sync([&] { w.watch->refresh(true); });
    // No event was sent, yet the page is told, since files may have changed while nobody was
    // watching.
    w.advance(0.2);
    EXPECT_EQ(w.calls, 1);
}

TEST(FileWatch, AChangeSeenJustBeforeANewListIsStillTold) {
    TempFolder temp;
    ScriptedWatch w;
    ASSERT_FALSE(w.list({temp.file("a.txt")}));
    // The 100 ms wait has only begun when the list changes. Rebuilding the stream must not throw
    // the pending report away.
    w.send({{real(temp.path()) + "/a.txt", 0}});
    fs::create_directories(temp.path() / "b");
    ASSERT_FALSE(w.list({temp.file("a.txt"), temp.file("b/c.txt")})); // rebuilds the stream
    w.advance(0.2);
    EXPECT_EQ(w.calls, 1);

    // Also when the delivery was already on its way to the main queue.
    w.send({{real(temp.path()) + "/a.txt", 0}});
    // Advances the timers without running the main queue, which leaves the report waiting there
    // while the list changes. The total of 2 shows that it was neither lost nor sent twice.
    w.timers.advance(0.2, w.watch->queue());
    ASSERT_FALSE(w.list({temp.file("a.txt")}));
    w.advance(0.2);
    EXPECT_EQ(w.calls, 2);
}

TEST(FileWatch, TheTickNoticesAFolderThatAppearsAndRetriesAStreamThatFailed) {
    TempFolder temp;
    ScriptedWatch w;
    // The folder doesn't exist, so the temp folder is watched in its place until "later" appears.
    ASSERT_FALSE(w.list({temp.file("later/a.txt")}));
    w.advance(3);
    EXPECT_EQ(w.calls, 0); // nothing changed, nothing told
    fs::create_directories(temp.path() / "later");
    // Just over one tick. No event is sent, so the tick alone must have found the folder; the
    // stream then moves from the temp folder to the new one.
    w.advance(1.2);
    EXPECT_EQ(w.calls, 1);
    EXPECT_EQ(w.events->folders, (std::vector<std::string>{real(temp.path() / "later")}));

    w.events->refuse = true;
    fs::remove_all(temp.path() / "later");
    w.advance(1.2);
    // Counted after the first refused start, so the three or more that follow are retries.
    const int tries = w.events->started;
    w.advance(3);
    EXPECT_GE(w.events->started, tries + 3); // every tick tries again
}

// Real inotify events through the watcher's own queue and timers.
TEST(FileWatchInotify, EditsRenamesAndDeletionsOfAWatchedFileAreTold) {
    TempFolder temp;
    writeBytes(temp.file("a.txt"), "one");
    headless::VirtualMainQueue main;
    std::atomic<int> calls = 0;
    // Without a source or timers passed in, the watcher uses its real ones, so this test has to
    // wait in real time.
    FileWatch watch([&] { ++calls; }, main);
    std::optional<std::string> refused;
    watch.queue().sync([&] { refused = watch.watch({temp.file("a.txt")}); });
    ASSERT_FALSE(refused);

    const auto waitForCall = [&](const char* what) {
        const int before = calls;
        // Gives up after about 3 seconds, 300 rounds of 10 ms.
        for (int i = 0; i < 300 && calls == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            main.runPending();
        }
        EXPECT_GT(calls, before) << what;
        // Longer than the 100 ms wait, so a second report of the same edit is used up here and not
        // taken for the next one.
        std::this_thread::sleep_for(std::chrono::milliseconds(150)); // let the burst settle
        main.runPending();
    };
    writeBytes(temp.file("a.txt"), "two");
    waitForCall("written in place");
    writeBytes(temp.file("new.txt"), "three");
    // Puts a different file under the watched name, as editors do when they save. The deletion
    // that follows must still be noticed.
    fs::rename(temp.file("new.txt"), temp.file("a.txt"));
    waitForCall("renamed over");
    fs::remove(temp.file("a.txt"));
    waitForCall("deleted");
}

class WatchFilesAction : public testing::AppFixture {};

TEST_F(WatchFilesAction, TakesAnArrayOfPathsAndAnswersTheWatchersSentence) {
    const auto editor = openShown();
    auto& page = webOf(*editor);
    const auto send = [&](nlohmann::json request) {
        request["action"] = "watchFiles";
        const auto answer = page.post(request);
        // The list is handled on the watcher's queue and the answer comes back through the main
        // queue, so both are emptied, in that order.
        editor->fileWatch->queue().sync([] {});
        platform.queue.runPending();
        return answer;
    };
    // Null, a bare string and an array with a number in it fail as lists. The array with the
    // relative path "b" below is a proper list and gets the watcher's sentence about paths
    // instead.
    for (const auto& paths : {nlohmann::json(), nlohmann::json("/a"), nlohmann::json({"/a", 1})}) {
        const auto answer = send({{"paths", paths}});
        EXPECT_EQ(answer->error, std::string(invalid_watch_list_message)) << paths;
    }
    EXPECT_EQ(send({{"paths", {"/a", "b"}}})->error, std::string(invalid_watch_path_message));
    EXPECT_EQ(send({{"paths", {"/tmp/a.txt"}}})->value, nlohmann::json(true));
    EXPECT_EQ(editor->fileWatch->files(), (std::vector<std::string>{"/tmp/a.txt"}));
}

} // namespace
} // namespace gwpp
