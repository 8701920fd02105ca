// The process runner with real children started through the built session launcher, on the
// real clock: lower bounds are exact, upper bounds loose.
#include "base/base64_decode.hpp"
#include "base/child_process.hpp"
#include "base/tests/temp_folder.hpp"
#include "bridge/data_url.hpp"
#include "project/coding_processes.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace gwpp {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string encoded(std::string_view bytes) {
    std::string text;
    appendBase64(text, bytes);
    return text;
}

// Gives each test a runner of its own and a temporary folder as its project. Requests go through
// the runner's queue, either answered directly by handle (run) or through serve with a callback
// that may come later (poll).
class CodingProcessesTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::ignoreBrokenPipes();
        // Links are resolved so that the directory a start reports can be compared with project as
        // text.
        project = std::filesystem::canonical(folder.path()).string();
    }

    // The reply, or {"error": sentence}; run on the runner's queue as the bridge does.
    json run(const std::string& action, json request, bool withProject = true) {
        json reply;
        // The block captures reply by reference, so this relies on sync returning only after the
        // block has run.
        runner.queue().sync([&] {
            auto result =
                runner.handle(action, request, withProject ? std::optional(project) : std::nullopt);
            reply = result ? result.value() : json{{"error", result.error()}};
        });
        return reply;
    }

    std::string start(json request) {
        // A refused start fails the test here and gives an empty id.
        auto reply = run("codingStart", std::move(request));
        EXPECT_TRUE(reply.contains("id")) << reply.dump();
        return reply.value("id", "");
    }

    // Runs the shell as a debug adapter, whose input, output and errors are pipes and not a
    // terminal. The list holds the shell's arguments, such as "-c" and a script.
    std::string startPipe(std::vector<std::string> shellLine) {
        return start({{"kind", "dap"}, {"executable", "/bin/sh"}, {"args", shellLine}});
    }

    // Polls until the session finished; the concatenated output in "data" and "stderr".
    json finish(const std::string& id, std::chrono::milliseconds limit = 10s) {
        std::string data, errors;
        const auto deadline = Clock::now() + limit;
        json poll;
        while (Clock::now() < deadline) {
            poll = run("codingPoll", {{"id", id}});
            // Each poll brings only the output since the one before, so the pieces are joined
            // after decoding.
            data += *base::decodeBase64Strict(poll["data"].get<std::string>());
            errors += *base::decodeBase64Strict(poll["stderr"].get<std::string>());
            // Tested after the appends, so the last poll's output counts. When the limit passes
            // first, the caller gets a result with running still true.
            if (!poll["running"].get<bool>()) break;
            std::this_thread::sleep_for(10ms);
        }
        // The joined text is raw bytes and need not be UTF-8, on which dump() would throw.
        poll["data"] = data;
        poll["stderr"] = errors;
        return poll;
    }

    // A poll served as the bridge serves it, answered now or later.
    struct Held {
        // Shared with the callback, which may run after poll has returned. It must stay declared
        // before reply, whose initialiser takes the future from it.
        std::shared_ptr<std::promise<json>> answer = std::make_shared<std::promise<json>>();
        std::future<json> reply = answer->get_future();
        Clock::time_point sent = Clock::now();
        bool answeredAtOnce = false;
    };
    // The wait is any JSON value, so that tests can also send ones of the wrong type.
    Held poll(const std::string& id, json wait) {
        Held held;
        runner.queue().sync([&] {
            runner.serve(
                "codingPoll", {{"id", id}, {"wait", wait}}, std::nullopt,
                [answer = held.answer](Result<json> result) {
                    answer->set_value(result ? result.value() : json{{"error", result.error()}});
                });
            // Looked at as soon as serve returns and still inside the queue's block, so that an
            // answer the queue gives later does not count as immediate.
            held.answeredAtOnce = held.reply.wait_for(0s) == std::future_status::ready;
        });
        return held;
    }

    // The listing itself opens a descriptor, which adds one to each count; only the comparison of
    // two counts means anything.
    static int openDescriptors() {
        return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                              std::filesystem::directory_iterator{}));
    }

    // Members are destroyed in reverse order, so the runner goes before the folder its children
    // work in.
    testing::TempFolder folder;
    std::string project;
    CodingProcesses runner{GWPP_RESOURCES_DIR "/ttyspawn", "/tmp"};
};

TEST_F(CodingProcessesTest, RefusedStartsSaySoAndLeaveNothingOpen) {
    const std::string plain = project + "/plain";
    std::ofstream(plain) << "not a program\n";
    // The file exists but lacks the execute permission, which is what the debug adapter case below
    // relies on.
    std::filesystem::permissions(plain, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::owner_write);
    const int before = openDescriptors();
    const std::string big(65537, 'x');
    struct Case {
        json request;
        bool withProject;
        const char* sentence;
    } cases[] = {
        {{{"kind", 3}}, true, "Unknown process type."},
        {{{"kind", "skyferry"}, {"port", 0}}, true, "Choose a local port from 1 to 65535."},
        {{{"kind", "command"}, {"command", "ls"}},
         false,
         "Open a project folder before running a command."},
        {{{"kind", "command"}, {"command", "   \n"}}, true, "Enter a valid command."},
        {{{"kind", "command"}, {"command", big}}, true, "Enter a valid command."},
        {{{"kind", "command"}, {"command", std::string("a\0b", 3)}},
         true,
         "Enter a valid command."},
        {{{"kind", "dap"}, {"executable", "python"}}, true, "Choose an executable debug adapter."},
        {{{"kind", "dap"}, {"executable", plain}}, true, "Choose an executable debug adapter."},
        {{{"kind", "dap"}, {"executable", "/bin/sh"}},
         false,
         "Open a project folder before starting a debugger."},
        {{{"kind", "dap"}, {"executable", "/bin/sh"}, {"args", std::vector<std::string>(129, "a")}},
         true,
         "Invalid debug adapter arguments."},
        {{{"kind", "terminalHere"}, {"path", "relative.txt"}},
         true,
         "Save this file before opening its folder in Terminal."},
        {{{"kind", "terminalHere"}, {"path", "/no/such/file"}},
         true,
         "The saved file is unavailable."},
        {{{"kind", "terminalHere"}, {"path", "/tmp"}},
         true,
         "Choose a saved regular file to open its folder in Terminal."},
        {{{"kind", "terminal"}, {"cols", 0}}, true, "Invalid terminal size."},
        {{{"kind", "terminal"}, {"rows", 1001}}, true, "Invalid terminal size."},
    };
    for (const auto& c : cases) {
        auto reply = run("codingStart", c.request, c.withProject);
        // The request is cut to 80 bytes in the message because one case carries a command of
        // 65,537.
        EXPECT_EQ(reply.value("error", ""), c.sentence) << c.request.dump().substr(0, 80);
    }
    // No refused start may leave a pipe or a terminal behind.
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(run("codingPoll", {{"id", "nope"}})["error"], "This process is no longer available.");
    EXPECT_EQ(run("codingWrite", {{"id", 7}})["error"], "This process is no longer available.");
    // Stopping an unknown process is answered true, unlike polling or writing: the wanted state is
    // already reached.
    EXPECT_EQ(run("codingStop", {{"id", "nope"}}), json(true));
}

TEST_F(CodingProcessesTest, TerminalCommandSeesItsTerminalAndExitStatus) {
    // Blanks around the line are kept; the size defaults when given as text or a boolean.
    const auto reply =
        run("codingStart", {{"kind", "command"},
                            {"command", "  echo \"$TERM $COLORTERM\"; stty size; exit 3  "},
                            {"cols", "120"},
                            {"rows", true}});
    ASSERT_TRUE(reply.contains("id")) << reply.dump();
    EXPECT_EQ(reply["directory"], project);
    const auto done = finish(reply["id"]);
    // A terminal turns line ends into CR LF by default, so the tests look for text within the
    // output and do not compare all of it.
    EXPECT_NE(done["data"].get<std::string>().find("xterm-256color truecolor"), std::string::npos)
        << done["data"];
    // stty prints rows before columns: 24 rows and 80 columns are the defaults.
    EXPECT_NE(done["data"].get<std::string>().find("24 80"), std::string::npos);
    EXPECT_EQ(done["status"], 3);
    // A child that exits by itself has a status but no signal key; compare the stopped children,
    // with 143 and 15.
    EXPECT_FALSE(done.contains("signal"));
    EXPECT_EQ(done["stderr"], "");
}

TEST_F(CodingProcessesTest, TerminalLanguageOnlyWhenNoneIsSet) {
    // The runner takes the environment at each start.
    const char* saved[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    // Values are copied, since the pointers from getenv may not outlast a change to the
    // environment.
    std::vector<std::pair<std::string, std::string>> kept;
    for (const char* key : saved)
        if (const char* value = std::getenv(key)) kept.emplace_back(key, value);
    for (const char* key : saved)
        ::unsetenv(key);
    // With all three variables unset, the runner has to supply LANG itself.
    const auto bare = finish(start({{"kind", "command"}, {"command", "echo \"[$LANG]\""}}));
    ::setenv("LC_CTYPE", "C", 1);
    // LC_CTYPE alone counts as a chosen language, so LANG stays unset and the child prints "[]".
    const auto given = finish(start({{"kind", "command"}, {"command", "echo \"[$LANG]\""}}));
    ::unsetenv("LC_CTYPE");
    // Put back because the environment belongs to the whole test program, later tests included.
    for (const auto& [key, value] : kept)
        ::setenv(key.c_str(), value.c_str(), 1);
    const auto text = bare["data"].get<std::string>();
    EXPECT_TRUE(text.find("[en_US.UTF-8]") != std::string::npos ||
                text.find("[C.UTF-8]") != std::string::npos)
        << text;
    EXPECT_NE(given["data"].get<std::string>().find("[]"), std::string::npos);
}

TEST_F(CodingProcessesTest, PipeBytesRoundTripAndStderrArrivesApart) {
    // The length is given because the zero byte would end the text after "a"; the bytes ff and fe
    // are not UTF-8.
    const std::string bytes("a\0b\xff\xfe\n", 6);
    const auto id = startPipe({"-c", "cat; echo oops >&2; [ -z \"$TERM$COLORTERM\" ] || echo tty"});
    ASSERT_EQ(run("codingWrite", {{"id", id}, {"data", encoded(bytes)}}), json(true));
    // Valid base64 but for the line break, which the strict decoder refuses.
    EXPECT_EQ(run("codingWrite", {{"id", id}, {"data", "YQ\n=="}})["error"],
              "Invalid process input.");
    // 524,292 letters are well-formed base64 for 393,219 bytes, more than the 262,144 that one
    // write may carry.
    EXPECT_EQ(run("codingWrite", {{"id", id}, {"data", std::string(524292, 'A')}})["error"],
              "Invalid process input.");
    // A pipe has no window, so the resize is answered true even with 5000 columns, which a
    // terminal would refuse.
    EXPECT_EQ(run("codingResize", {{"id", id}, {"cols", 5000}}), json(true));
    // Leaves cat time to send the bytes back before the stop ends it.
    std::this_thread::sleep_for(100ms);
    run("codingStop", {{"id", id}});
    EXPECT_EQ(run("codingWrite", {{"id", id}, {"data", encoded("x")}})["error"],
              "The process input is closed.");
    const auto done = finish(id);
    // Neither the refused writes nor the one after the stop have added anything.
    EXPECT_EQ(done["data"], bytes);
}

TEST_F(CodingProcessesTest, BurstKeepsTheTailAndReportsWhatWasDropped) {
    // 3,145,727 times "a" and one "Z" make 3,145,728 bytes. The runner keeps the last 1,048,576
    // and reports the other 2,097,152 as dropped.
    const auto id = startPipe({"-c", "head -c 3145727 /dev/zero | tr '\\0' a; printf Z"});
    // Nothing is polled until the child has ended and its end was recorded.
    std::this_thread::sleep_for(2s);
    auto poll = run("codingPoll", {{"id", id}});
    EXPECT_FALSE(poll["running"].get<bool>());
    const auto data = *base::decodeBase64Strict(poll["data"].get<std::string>());
    EXPECT_EQ(poll["dropped"], 2097152);
    // An assertion, because back() and front() need a text that is not empty.
    ASSERT_EQ(data.size(), 1048576u);
    EXPECT_EQ(data.back(), 'Z');
    EXPECT_EQ(data.front(), 'a');
    // The dropped count is reported once and then starts afresh.
    EXPECT_FALSE(run("codingPoll", {{"id", id}}).contains("dropped"));
}

TEST_F(CodingProcessesTest, ResizeReachesTheTerminal) {
    // The sleep gives the resize time to arrive before stty asks for the size.
    const auto id = start({{"kind", "command"}, {"command", "sleep 0.5; stty size"}});
    ASSERT_EQ(run("codingResize", {{"id", id}, {"cols", 100}, {"rows", 40}}), json(true));
    EXPECT_EQ(run("codingResize", {{"id", id}, {"cols", 1001}})["error"], "Invalid terminal size.");
    // The refused 1001 has changed nothing: 40 rows and 100 columns, in stty's order.
    EXPECT_NE(finish(id)["data"].get<std::string>().find("40 100"), std::string::npos);
}

TEST_F(CodingProcessesTest, StopWaitsOutTheGraceTimeThenKills) {
    // With exec, sleep takes the shell's place and is itself the process that SIGTERM ends.
    const auto plain = startPipe({"-c", "exec sleep 100"});
    // An ignored SIGTERM is inherited by the sleeps, so this session lasts until SIGKILL.
    const auto stubborn = startPipe({"-c", "trap '' TERM; sleep 100 & wait; sleep 100"});
    // The shell needs a moment to set its trap; a stop before that would end it with SIGTERM.
    std::this_thread::sleep_for(100ms);
    const auto stoppedAt = Clock::now();
    run("codingStop", {{"id", plain}});
    run("codingStop", {{"id", stubborn}});
    std::this_thread::sleep_for(300ms);
    run("codingStop", {{"id", plain}}); // does not move the deadline
    // SIGTERM ends a plain sleep quickly, yet the session still counts as running: its end is
    // reported only after the grace time, here at least 600 ms from the first stop.
    EXPECT_TRUE(run("codingPoll", {{"id", plain}})["running"].get<bool>());
    const auto first = finish(plain);
    EXPECT_GE(Clock::now() - stoppedAt, 600ms);
    // The status is 128 plus the signal: 143 for SIGTERM (15), and 137 for SIGKILL (9) below.
    EXPECT_EQ(first["status"], 143);
    EXPECT_EQ(first["signal"], 15);
    const auto second = finish(stubborn);
    EXPECT_EQ(second["status"], 137);
    EXPECT_EQ(second["signal"], 9);
}

// A stat file that cannot be read means the process is gone. From a line such as "123 (sleep) Z
// 1", skip takes the number and the rest is searched for ") Z".
bool processGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string skip, state;
    if (!(stat >> skip)) return true;
    std::string rest;
    std::getline(stat, rest);
    // The state follows the name in parentheses; a zombie waits for a parent outside our reach.
    return rest.find(") Z") != std::string::npos;
}

TEST_F(CodingProcessesTest, StopReachesBackgroundJobsInTheirOwnGroups) {
    // With set -m, each background job gets a process group of its own, so a signal to the shell's
    // group alone would miss it. The shell prints the job's pid for the test to follow.
    const auto id = startPipe({"-c", "set -m; sleep 100 & echo $!; wait"});
    pid_t job = 0;
    for (int i = 0; i < 200 && job == 0; ++i) {
        std::this_thread::sleep_for(10ms);
        const auto data =
            *base::decodeBase64Strict(run("codingPoll", {{"id", id}})["data"].get<std::string>());
        // Output may take several polls to come; stoi stops at the line end after the number.
        if (!data.empty()) job = std::stoi(data);
    }
    ASSERT_GT(job, 0);
    ASSERT_NE(::getpgid(job), ::getpgid(0));
    run("codingStop", {{"id", id}});
    finish(id);
    // The job may disappear a little after its session is reported as finished, so it gets about
    // one second more.
    for (int i = 0; i < 100 && !processGone(job); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(processGone(job));
}

TEST_F(CodingProcessesTest, CloseAllKillsEverythingAndLeavesNoZombie) {
    const int before = openDescriptors();
    const auto terminal = start({{"kind", "terminal"}});
    const auto pipe = startPipe({"-c", "sleep 100"});
    const auto ended = startPipe({"-c", "exit 0"});
    EXPECT_EQ(finish(ended)["status"], 0);
    const auto pids = runner.closeAll();
    // The ended session has no process left, so only the terminal and the sleeping pipe give a
    // pid.
    ASSERT_EQ(pids.size(), 2u);
    for (pid_t pid : pids) {
        // closeAll leaves the reaping to its caller. A zombie would keep its /proc entry, so the
        // entry must be gone after this.
        CodingProcesses::reapBlocking(pid);
        EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
    }
    EXPECT_EQ(openDescriptors(), before);
    for (const auto& id : {terminal, pipe, ended}) {
        // Sessions are forgotten whether they were running or had already ended.
        EXPECT_EQ(run("codingPoll", {{"id", id}})["error"], "This process is no longer available.");
        EXPECT_EQ(run("codingStop", {{"id", id}}), json(true));
    }
    // closeAll does not shut the runner down: a new start still works.
    EXPECT_FALSE(start({{"kind", "terminal"}}).empty());
}

TEST_F(CodingProcessesTest, ChildHoldsOnlyItsThreeDescriptors) {
    // Its descriptors are open in this process during the next start and must not reach that
    // child.
    const auto other = start({{"kind", "terminal"}});
    // $$ is the shell's pid, so the list shows the shell's descriptors and not those of ls.
    const auto done = finish(startPipe({"-c", "ls /proc/$$/fd"}));
    EXPECT_EQ(done["data"], "0\n1\n2\n");
    run("codingStop", {{"id", other}});
}

TEST_F(CodingProcessesTest, FullInputIsRefusedUntilTheChildReads) {
    // sleep never reads its input, so whatever is written stays waiting.
    const auto id = startPipe({"-c", "sleep 100"});
    // The largest single write is taken whole although the child reads nothing.
    ASSERT_EQ(run("codingWrite", {{"id", id}, {"data", encoded(std::string(262144, 'x'))}}),
              json(true));
    // 200,000 bytes are a valid size, but with the first write still waiting they are refused and
    // not queued.
    EXPECT_EQ(
        run("codingWrite", {{"id", id}, {"data", encoded(std::string(200000, 'x'))}})["error"],
        "The process is not ready for more input.");
    // One byte over the limit is refused for its size, whatever room is left.
    EXPECT_EQ(
        run("codingWrite", {{"id", id}, {"data", encoded(std::string(262145, 'x'))}})["error"],
        "Invalid process input.");
}

TEST_F(CodingProcessesTest, EightRunningIsTheLimitWhateverTheKind) {
    for (int i = 0; i < 8; ++i)
        startPipe({"-c", "sleep 100"});
    // The kind is unknown too, yet the reply names the limit: running processes are counted before
    // the kind is looked at.
    EXPECT_EQ(run("codingStart", {{"kind", "nothing"}})["error"],
              "Close a running process before starting another.");
}

TEST_F(CodingProcessesTest, AWaitingPollIsAnsweredByOutputTheEndOrItsTime) {
    const auto id = startPipe({"-c", "read line; printf got:$line; sleep 100"});
    // Nothing to say: held for the whole wait, then answered empty.
    auto idle = poll(id, 200);
    EXPECT_FALSE(idle.answeredAtOnce);
    EXPECT_EQ(idle.reply.get()["data"], "");
    // sent is taken before the request is served, so the time measured covers the whole wait.
    EXPECT_GE(Clock::now() - idle.sent, 200ms);
    // Output ends the wait as soon as it comes.
    auto echo = poll(id, 1000);
    // Leaves the poll held for a while, so that the output arrives during its wait.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(run("codingWrite", {{"id", id}, {"data", encoded("x\n")}}), json(true));
    EXPECT_EQ(*base::decodeBase64Strict(echo.reply.get()["data"].get<std::string>()), "got:x");
    // Below the full 1000 ms, so it was the output and not the time that ended the wait.
    EXPECT_LT(Clock::now() - echo.sent, 950ms);
    // Waits that are no whole milliseconds in range hold nothing.
    for (const json& wait : {json("30"), json(true), json(0), json(1001), json(2.5)})
        EXPECT_TRUE(poll(id, wait).answeredAtOnce) << wait.dump();
    // The end of the process ends the wait too; a finished session answers at once.
    auto end = poll(id, 1000);
    run("codingStop", {{"id", id}});
    // This poll waits 1000 ms at most and must already report the end, so the grace time after a
    // stop has to stay shorter than that.
    const auto ended = end.reply.get();
    EXPECT_EQ(ended["running"], false);
    EXPECT_EQ(ended["status"], 143);
    EXPECT_TRUE(poll(id, 1000).answeredAtOnce);
}

TEST_F(CodingProcessesTest, AHeldPollOutlivesNeitherItsSessionNorTheNextPoll) {
    const auto id = startPipe({"-c", "sleep 100"});
    auto first = poll(id, 1000);
    // Taking in the second poll answers the first with what is known, here that the process is
    // running.
    auto second = poll(id, 1000);
    EXPECT_EQ(first.reply.wait_for(0s), std::future_status::ready) << "one poll is held at a time";
    EXPECT_EQ(first.reply.get()["running"], true);
    for (pid_t pid : runner.closeAll())
        CodingProcesses::reapBlocking(pid);
    // A wait of zero: the closing must already have answered the held poll, which would otherwise
    // sit out its time for a session that no longer exists.
    EXPECT_EQ(second.reply.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(second.reply.get()["error"], "This process is no longer available.");
}

} // namespace
} // namespace gwpp
