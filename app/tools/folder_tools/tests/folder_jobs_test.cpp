/*
 * Checks how folder-tool requests are answered, refused, queued, cancelled and reported on while
 * they run. Requests go to FolderTools, which replies through callbacks, and the tests pump the
 * virtual main queue on their own thread until the reply has come. Where the moment of a cancel
 * matters, a Gate is installed through setSeams before the first request, and the order is then
 * start, wait for arrival, cancel, release, pump. The throttling of progress is tested on a bare
 * FolderJob with a fake clock, and the last test sends its request from a web page.
 */
#include "app_fixture.hpp"
#include "folder_fixture.hpp"
#include "tools/folder_tools/folder_tool_error.hpp"

#include <condition_variable>
#include <fcntl.h>

namespace gwpp::testing {
namespace {

using namespace folder_tools;
using nlohmann::json;

// Holds every job at its first stage until released.
class Gate {
public:
    // The returned function captures this, so the Gate has to outlive every job that can call it.
    // The tests see to that by waiting for the replies before they return.
    std::function<void(const char*)> hook() {
        return [this](const char*) {
            std::unique_lock lock(mutex_);
            ++arrived_;
            changed_.notify_all();
            // The wait gives up the mutex, which lets waitForArrival and release in. Since open_
            // stays true after a release, later stages and later jobs pass without stopping.
            changed_.wait(lock, [&] { return open_; });
        };
    }
    void waitForArrival() {
        std::unique_lock lock(mutex_);
        // Testing the count instead of relying on the notification means a job that arrived before
        // this call is not missed.
        changed_.wait(lock, [&] { return arrived_ > 0; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Counts calls of the hook, not jobs: one job passing several stages adds several.
    int arrived_ = 0;
    bool open_ = false;
};

// Members are destroyed in reverse order, so tools goes while the queue it was built on and the
// folder its jobs read still exist. The leading :: is needed because a plain testing would name
// gwpp::testing here.
class JobsFixture : public ::testing::Test {
protected:
    JobsFixture() { makeFile(temp.path() / "a", "a"); }
    // The reply of a request answered at once.
    JobAnswer immediate(const json& request) { return *sendRequest(tools, request); }
    std::shared_ptr<JobAnswer> start(const json& request, const void* owner = nullptr) {
        return sendRequest(tools, request, owner);
    }
    // The member hides the free function of the same name, so without the qualifier this would
    // look for the two-argument call in the class and not compile.
    void pumpUntil(const std::function<bool()>& done) { testing::pumpUntil(main, done); }

    TempFolder temp;
    headless::VirtualMainQueue main;
    FolderTools tools{main, 4};
};

TEST_F(JobsFixture, RequestsThatStartNoJobAreAnsweredAtOnce) {
    const std::string root = temp.path().string();
    struct Case {
        const char* name;
        json request;
        std::optional<json> value;
        std::optional<std::string> error;
    };
    // Only rightRevision is absent, so that alone must cause the refusal.
    const json pair = {{"action", "folderToolsReadPair"},
                       {"job", job_a},
                       {"left", "/l"},
                       {"right", "/r"},
                       {"path", "p"},
                       {"leftRevision", "1"}};
    // The second case lacks the pair's fields as well as the id and still expects the id message,
    // so the id is judged first.
    const Case cases[] = {
        {"an id that is no UUID", scan("job-1", {root}, "duplicates"), {}, invalid_job_message},
        {"no id", {{"action", "folderToolsReadPair"}}, {}, invalid_job_message},
        {"a cancel with a number",
         {{"action", "folderToolsCancel"}, {"job", 5}},
         {},
         invalid_job_message},
        {"a cancel of an unknown job", {{"action", "folderToolsCancel"}, {"job", job_b}}, true, {}},
        {"a pair without rightRevision", pair, {}, choose_pair_message},
        {"no roots",
         {{"action", "folderToolsScan"}, {"job", job_a}, {"mode", "duplicates"}},
         {},
         choose_folder_message},
        {"a root that is no text",
         {{"action", "folderToolsScan"}, {"job", job_a}, {"roots", {1}}, {"mode", "compare"}},
         {},
         choose_folder_message},
        {"no mode",
         {{"action", "folderToolsScan"}, {"job", job_a}, {"roots", {root}}},
         {},
         choose_folder_message},
        {"duplicates of two", scan(job_a, {root, root}, "duplicates"), {}, choose_two_message},
        {"compare of one", scan(job_a, {root}, "compare"), {}, choose_two_message},
        {"another mode", scan(job_a, {root}, "sizes"), {}, choose_two_message},
    };
    for (const auto& c : cases) {
        const auto answer = immediate(c.request);
        // Nothing pumps the queue here, so a reply that was merely posted would show as 0.
        EXPECT_EQ(answer.replies, 1) << c.name;
        EXPECT_EQ(answer.value, c.value) << c.name;
        EXPECT_EQ(answer.error, c.error) << c.name;
    }
    // A refused request leaves no job behind, which is also why the cases can share job_a without
    // being told that it is already running.
    EXPECT_EQ(tools.runningJobs(), 0u);
}

// One job at a time: the second waits, and cancelled while waiting it touches nothing.
TEST_F(JobsFixture, ARunningIdIsRefusedAndAQueuedJobCancelledDoesNoWork) {
    InjectedCalls calls;
    Gate gate;
    tools.setSeams(calls, gate.hook());
    const std::string root = temp.path().string();
    const auto first = start(scan(job_a, {root}, "duplicates"));
    gate.waitForArrival();
    // The same id in capitals must count as the same job, so ids are compared without regard to
    // case.
    std::string upper = job_a;
    for (char& c : upper)
        c = char(std::toupper(c));
    EXPECT_EQ(immediate(scan(upper, {root}, "duplicates")).error, already_running_message);
    const auto second = start(scan(job_b, {root}, "duplicates"));
    // A cancel of an unknown id is answered true as well, so only the error of second shows that
    // this one took effect.
    EXPECT_EQ(immediate({{"action", "folderToolsCancel"}, {"job", job_b}}).value, json(true));
    const int opensBefore = calls.opens + calls.openat2Calls;
    gate.release();
    pumpUntil([&] { return first->replies && second->replies; });
    EXPECT_EQ(first->replies, 1);
    EXPECT_EQ((*first->value)["files"], 1);
    EXPECT_EQ(second->error, cancelled_message);
    EXPECT_EQ(second->replies, 1);
    // The first job had walked its one file when held; the second opened nothing at all.
    EXPECT_EQ(calls.opens + calls.openat2Calls, opensBefore);
    EXPECT_EQ(tools.runningJobs(), 0u);
    // Answered, the id is free again.
    const auto again = runRequest(tools, main, scan(upper, {root}, "duplicates"));
    EXPECT_EQ((*again.value)["files"], 1);
}

// Sparse files read as zeros at memory speed, so hashing lasts long without using the disk.
TEST_F(JobsFixture, ACancelDuringParallelHashingIsAnsweredAtOnceAndOnce) {
    for (int i = 0; i < 8; ++i) {
        const int fd =
            ::open((temp.path() / ("big" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 30), 0);
        ::close(fd);
    }
    auto answer = std::make_shared<JobAnswer>();
    // No lock guards these or the progress list, so both callbacks have to run on the thread that
    // pumps the queue.
    std::optional<std::chrono::steady_clock::time_point> cancelledAt, answeredAt;
    std::vector<json> progress;
    tools.handle(
        "folderToolsScan", scan(job_a, {temp.path().string()}, "duplicates"),
        [&, answer](auto value, auto error) {
            answeredAt = std::chrono::steady_clock::now();
            answer->value = std::move(value);
            answer->error = std::move(error);
            ++answer->replies;
        },
        nullptr,
        [&](json state) {
            progress.push_back(state);
            // Bytes above zero show that hashing is under way, and the test of cancelledAt keeps
            // later events from cancelling again.
            if (state["phase"] == "hashing" && state["bytesDone"] > 0 && !cancelledAt) {
                cancelledAt = std::chrono::steady_clock::now();
                tools.handle(
                    "folderToolsCancel", {{"job", job_a}}, [](auto, auto) {}, nullptr);
            }
        });
    pumpUntil([&] { return answer->replies > 0; });
    ASSERT_TRUE(cancelledAt) << "the scan ended before it could be cancelled";
    EXPECT_EQ(answer->error, cancelled_message);
    EXPECT_LT(*answeredAt - *cancelledAt, std::chrono::milliseconds(100));
    // Leaves time for a worker still winding down to post a second reply, which the next line
    // would then deliver.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    main.runPending();
    EXPECT_EQ(answer->replies, 1);
    EXPECT_EQ(progress.front()["job"], job_a);
    // All eight files count towards the total, 8 * 2^30 = 8589934592 bytes. The shift needs the
    // 64-bit type, as the result does not fit an int.
    EXPECT_EQ(progress.back()["bytesTotal"], std::int64_t(8) << 30);
}

TEST_F(JobsFixture, ReplacingAPageCancelsOnlyItsOwnJobs) {
    Gate gate;
    tools.setSeams(base::systemDirectoryCalls(), gate.hook());
    // Only the addresses matter: they serve as the owners of the two jobs.
    int pageA = 0, pageB = 0;
    const auto mine = start(scan(job_a, {temp.path().string()}, "duplicates"), &pageA);
    const auto theirs = start(scan(job_b, {temp.path().string()}, "duplicates"), &pageB);
    gate.waitForArrival();
    // Has to come before the release, or the first job could finish with a result.
    tools.cancelJobsOf(&pageA);
    gate.release();
    pumpUntil([&] { return mine->replies && theirs->replies; });
    EXPECT_EQ(mine->error, cancelled_message);
    EXPECT_TRUE(theirs->value);
}

TEST(FolderJobTest, ProgressIsPostedAtMostEveryTwoHundredMilliseconds) {
    auto now = std::chrono::steady_clock::time_point{};
    std::vector<FolderProgress> posted;
    FolderJob job([&](const FolderProgress& state) { posted.push_back(state); },
                  [&] { return now; });
    job.beginPhase("hashing", 1000);
    for (int step = 0; step < 10; ++step) {
        // The clock moves before the bytes are added, so step n reports 10 * n bytes at 50 * n ms.
        now += std::chrono::milliseconds(50);
        job.addBytes(10);
    }
    // Posted at 0, 200 and 400 ms of the 500 ms.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted.back().phase, "hashing");
    // The last post, at 400 ms, is the eighth step: 8 * 10 = 80. The bytes added at 450 and 500 ms
    // stay unposted.
    EXPECT_EQ(posted.back().bytesDone, 80);
    EXPECT_EQ(posted.back().bytesTotal, 1000);
}

// Through the bridge: the sending page gets the progress events, and a page that loads anew
// cancels what the old one started.
class FolderToolsRouteTest : public AppFixture {};

TEST_F(FolderToolsRouteTest, ProgressReachesTheSenderAndANewPageCancelsItsJobs) {
    TempFolder temp;
    for (int i = 0; i < 2; ++i) {
        const int fd =
            ::open((temp.path() / ("big" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 30), 0);
        ::close(fd);
    }
    const auto editor = openShown();
    auto& web = webOf(*editor);
    const auto answer = web.post(scan(job_a, {temp.path().string()}, "duplicates"));
    const auto sawProgress = [&] {
        return std::any_of(web.scripts.begin(), web.scripts.end(), [](const std::string& s) {
            return s.find("folder-tools-progress") != std::string::npos;
        });
    };
    testing::pumpUntil(platform.queue, sawProgress);
    ASSERT_TRUE(sawProgress());
    // Stands for the page loading anew. It must follow the first progress event, so that there is
    // a running job to cancel.
    web.finishLoading();
    testing::pumpUntil(platform.queue, [&] { return answer->answered; });
    EXPECT_EQ(answer->error, cancelled_message);
}

} // namespace
} // namespace gwpp::testing
