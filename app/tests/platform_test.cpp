/*
 * Exercises the parts beneath the application: a queue with its own thread, a main queue with
 * simulated time, the JSON settings store and the XDG folders. The serial queue runs in real time,
 * so its tests wait on futures with a generous limit. The store takes a virtual queue instead, and
 * its delayed write happens when the test advances the clock or when the store is flushed or
 * destroyed. Files live in temporary folders that are deleted afterwards.
 */
#include "base/xdg_folders.hpp"
#include "platform/headless/virtual_main_queue.hpp"
#include "platform/json_file_defaults.hpp"
#include "platform/serial_queue.hpp"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp {
namespace {

namespace fs = std::filesystem;

// The process id keeps parallel runs apart, since an unseeded rand() gives the same numbers in
// every process. The destructor deletes the folder with its contents, also when an ASSERT leaves
// the test early.
struct TempFolder {
    fs::path path = fs::temp_directory_path() /
                    ("gwpp-app-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};

TEST(SerialQueue, RunsInOrderOnItsOwnThread) {
    platform::SerialQueue queue("checksums");
    EXPECT_EQ(queue.label(), "local.inkhollow.checksums");
    std::vector<int> order;
    for (int i = 0; i < 100; ++i)
        queue.async([&order, i] { order.push_back(i); });
    bool onQueue = false;
    // sync() returns only after the 100 tasks queued before it have run. That is why order can be
    // read below without a lock.
    queue.sync([&] { onQueue = queue.isCurrent(); });
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(order.size(), 100u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(SerialQueue, ServesReadableDescriptorsUntilTheSourceIsRemoved) {
    platform::SerialQueue queue("coding-processes");
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    std::promise<std::string> received;
    std::string bytes;
    // The handler needs its own id to remove itself, so the variable exists before the call that
    // fills it. The pipe is still empty with its writer open, so the handler cannot run before the
    // id is assigned.
    platform::SerialQueue::SourceId source = 0;
    source = queue.addReadSource(ends[0], [&] {
        EXPECT_TRUE(queue.isCurrent());
        char buffer[64];
        const auto count = ::read(ends[0], buffer, sizeof buffer);
        // The bytes may come in several reads, so they are collected until a read of 0 marks the
        // end. A negative count changes nothing and leaves the source in place.
        if (count > 0) bytes.append(buffer, count);
        if (count == 0) { // the writer closed: the handler goes away from inside itself
            queue.removeReadSource(source);
            received.set_value(bytes);
        }
    });
    ASSERT_EQ(::write(ends[1], "hello", 5), 5);
    ::close(ends[1]);
    auto result = received.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), "hello");
    // The future can be ready while the handler is still returning. This also waits for it to
    // finish before the descriptor is closed.
    queue.sync([] {}); // a removed source at end of file would otherwise fire again
    ::close(ends[0]);
}

TEST(SerialQueue, RunsTimersInTheirOrderAndNeverACancelledOne) {
    platform::SerialQueue queue("file-watch");
    // The log is written on the queue's thread and read on the test's thread, so both sides take
    // this lock.
    std::mutex guard;
    std::vector<std::string> log;
    std::promise<void> done;
    const auto note = [&](std::string word) {
        std::lock_guard lock(guard);
        log.push_back(std::move(word));
    };
    const auto start = std::chrono::steady_clock::now();
    // The longest delay is scheduled first, so the order of the log must come from the due times.
    // It also ends the wait: by 0.2 s a timer due at 0.1 s would have left its "never" if
    // cancelling had failed.
    queue.after(0.2, [&] {
        note("late");
        done.set_value();
    });
    queue.after(0.05, [&] { note("early"); });
    const auto cancelled = queue.after(0.1, [&] { note("never"); });
    queue.cancel(cancelled);
    queue.async([&] { note("now"); });
    auto finished = done.get_future();
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Only the lower bound is checked, because a busy machine may run timers late but must not run
    // them early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    std::lock_guard lock(guard);
    EXPECT_EQ(log, (std::vector<std::string>{"now", "early", "late"}));
}

TEST(VirtualMainQueue, RunsTimersAtTheirMomentsInOrder) {
    headless::VirtualMainQueue queue;
    std::vector<std::string> log;
    queue.after(1.2, [&] { log.push_back("fallback"); });
    queue.after(0.04, [&] { log.push_back("loaded"); });
    const auto repeating = queue.every(0.5, [&] { log.push_back("tick"); });
    const auto cancelled = queue.after(0.1, [&] { log.push_back("never"); });
    queue.cancel(cancelled);
    queue.post([&] { log.push_back("now"); });
    // Reaches 1.1 s: the posted task runs first, then "loaded" at 0.04 and ticks at 0.5 and 1.0.
    // With the repeating timer cancelled, the second advance goes to 2.1 s and meets only the
    // fallback at 1.2, not the ticks due at 1.5 and 2.0.
    queue.advance(1.1);
    queue.cancel(repeating);
    queue.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"now", "loaded", "tick", "tick", "fallback"}));
}

TEST(JsonFileDefaults, WritesOwnerOnlyShortlyAfterAChange) {
    TempFolder temp;
    const auto file = (temp.path / "cfg" / "defaults.json").string();
    headless::VirtualMainQueue queue;
    {
        platform::JsonFileDefaults defaults(file, queue);
        defaults.set("recentFiles", {"/a"});
        // A change is not written at once; it waits for the queue's clock to move.
        EXPECT_FALSE(fs::exists(file));
        queue.advance(0.5);
        ASSERT_TRUE(fs::exists(file));
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        // The mask removes the file type bits from st_mode and leaves the permissions. The cfg
        // folder did not exist before, so its 0700 comes from the store as well.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(stat((temp.path / "cfg").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // The clock is not advanced after this change, so only the destructor can bring it to
        // disk.
        defaults.set("appIconPreference", "notebook");
    } // pending changes are written when the store goes away
    platform::JsonFileDefaults again(file, queue);
    // Braces around one string make a JSON array, so this compares with ["/a"] and not with a
    // plain string.
    EXPECT_EQ(again.get("recentFiles"), nlohmann::json({"/a"}));
    EXPECT_EQ(again.get("appIconPreference"), nlohmann::json("notebook"));
    EXPECT_FALSE(again.get("missing"));
    for (const auto& entry : fs::directory_iterator(temp.path / "cfg"))
        EXPECT_EQ(entry.path().filename(), "defaults.json"); // no temp file left behind
}

TEST(JsonFileDefaults, LeavesAFileThatIsNotJSONAloneUntilAChange) {
    TempFolder temp;
    const auto file = (temp.path / "defaults.json").string();
    std::ofstream(file) << "{ not json";
    headless::VirtualMainQueue queue;
    {
        // Reading is not a change, so the destructor has nothing to write. The block ends before
        // the file is read back, so a write on destruction would be noticed.
        platform::JsonFileDefaults defaults(file, queue);
        EXPECT_FALSE(defaults.get("x"));
    }
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "{ not json");
}

TEST(JsonFileDefaults, AFailedWriteLeavesNothingBehindAndIsTriedAgain) {
    TempFolder temp;
    const auto file = temp.path / "defaults.json";
    fs::create_directories(file / "in-the-way"); // rename() cannot replace a folder
    headless::VirtualMainQueue queue;
    platform::JsonFileDefaults defaults(file.string(), queue);
    defaults.set("recentFiles", {"/a"});
    // flush() returns the error text, and an empty string means success. The change has to stay
    // pending after a failure, or the second flush would have nothing to write.
    EXPECT_FALSE(defaults.flush().empty());
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp.path))
        ++entries;
    EXPECT_EQ(entries, 1u); // only the folder in the way: the temp file was removed
    fs::remove_all(file);
    EXPECT_EQ(defaults.flush(), ""); // still pending, written once the way is clear
    EXPECT_TRUE(fs::is_regular_file(file));
}

TEST(XdgFolders, FollowTheEnvironment) {
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // A relative path does not count, so the support folder falls back to the default below HOME.
    // The absolute config path is used as given, with the application's folder added.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(base::configFolder(), "/cfg/Inkhollow++");
    EXPECT_EQ(base::supportFolder(), home + "/.local/share/Inkhollow++");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(base::configFolder(), home + "/.config/Inkhollow++");
}

} // namespace
} // namespace gwpp
