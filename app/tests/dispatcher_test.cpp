/*
 * Sends messages through the dispatcher with a small route table of its own in place of the app's.
 * A message must pass the checks on frame, URL, sender and body; then the rows with its action
 * name are tried in table order until a handler returns true. Replies made on a worker queue reach
 * the page only when the main queue runs. The handlers are plain functions, so they share
 * namespace variables with the tests, and the fixture sets these again for each test.
 */
#include "app_fixture.hpp"
#include "base/app_error.hpp"
#include "bridge/page_events.hpp"
#include "platform/headless/scripted_alerts.hpp"

#include <future>
#include <thread>

namespace gwpp::testing {
namespace {

using nlohmann::json;

// Handlers add a line here as they run, so the order can be compared, and an empty list proves
// that a message was stopped before it reached one of them.
std::vector<std::string> served;
// Points at a member of the current fixture, so it is valid only while a test is running.
headless::ScriptedAlerts* alerts = nullptr;
std::function<void()> duringModal;

bool echo(App&, EditorContext& editor, const json& request, const PageReply& reply) {
    served.push_back("echo " + editor.id);
    reply.value(request);
    return true;
}
// Returning false passes the message to the next row of the same name. A handler that declines
// must not have replied, since the next one will.
bool declineUnlessPath(App&, EditorContext&, const json& request, const PageReply& reply) {
    if (!request.contains("path") || !request["path"].is_string()) return false;
    served.push_back("with path");
    reply.value(true);
    return true;
}
bool fallback(App&, EditorContext&, const json&, const PageReply& reply) {
    served.push_back("fallback");
    reply.value(false);
    return true;
}
bool throwsHalfway(App&, EditorContext&, const json&, const PageReply&) {
    served.push_back("throws");
    throw AppError("The disk is full.");
}
// The reply has already gone out when this throws, so the dispatcher must not turn the exception
// into a second answer.
bool repliesThenThrows(App&, EditorContext&, const json&, const PageReply& reply) {
    reply.value(1);
    throw std::runtime_error("late");
}
// An int is not a std::exception, so only a catch-all handler can stop it.
bool throwsOddly(App&, EditorContext&, const json&, const PageReply&) {
    throw 42;
}
bool onQueue(App& app, EditorContext&, const json&, const PageReply& reply) {
    // The task holds its own copy of the reply, because the handler returns before the task has to
    // run.
    app.fileReads.async([reply] { reply.value("from the queue"); });
    return true;
}
bool throwsOnQueue(App& app, EditorContext&, const json&, const PageReply& reply) {
    // The exception leaves the task after the handler has returned, so the dispatcher cannot catch
    // it. replyOnQueue turns it into the answer.
    replyOnQueue(app.fileReads, reply, [] { throw AppError("The disk is full."); });
    return true;
}
bool modal(App&, EditorContext&, const json&, const PageReply& reply) {
    served.push_back("modal opens");
    // The hook runs inside runModal, so a message it posts arrives while this handler is still on
    // the stack.
    alerts->whileOpen = duringModal;
    alerts->runModal({"Choose", "", {"OK"}});
    served.push_back("modal closes");
    reply.value(true);
    return true;
}
bool broadcast(App& app, EditorContext& editor, const json&, const PageReply& reply) {
    // Names the sending editor as the one window to leave out.
    app.broadcastPageEvent(pageEventScript("terminal-opacity-changed"), &editor);
    reply.value(true);
    return true;
}

// The order of the two deleteFile rows matters: fallback takes everything, so placed first it
// would hide the row that wants a path. A row with a null handler counts as an unknown action.
constexpr Route test_routes[] = {
    {"echo", echo},
    {"deleteFile", declineUnlessPath},
    {"deleteFile", fallback},
    {"fails", throwsHalfway},
    {"repliesThenThrows", repliesThenThrows},
    {"throwsOddly", throwsOddly},
    {"queued", onQueue},
    {"throwsOnQueue", throwsOnQueue},
    {"modal", modal},
    {"terminalOpacity", broadcast},
    {"unbuilt", nullptr},
};

class Dispatcher : public AppFixture {
protected:
    Dispatcher() : AppFixture(test_routes) {
        served.clear();
        alerts = &scripted;
        duringModal = nullptr;
        editor = openShown();
    }
    headless::HeadlessWebView& page() { return webOf(*editor); }

    headless::ScriptedAlerts scripted;
    std::shared_ptr<EditorContext> editor;
};

TEST_F(Dispatcher, RefusesEveryFailedCheckAsInvalidRequest) {
    struct Row {
        const char* name;
        json body;
        bool mainFrame;
        std::optional<std::string> url;
    };
    const std::string pageURL = "file:///bundle/Resources/index.html";
    // Each row spoils one thing in an otherwise good message, so a row that gets through points to
    // the check that failed.
    const Row rows[] = {
        {"sub-frame", {{"action", "echo"}}, false, pageURL},
        {"main frame without URL", {{"action", "echo"}}, true, std::nullopt},
        {"not a file URL", {{"action", "echo"}}, true, "https://example.com/index.html"},
        {"other bundle file", {{"action", "echo"}}, true, "file:///bundle/Resources/other.html"},
        {"page with query", {{"action", "echo"}}, true, pageURL + "?x"},
        {"array body", json::array({"echo"}), true, pageURL},
        {"string body", "echo", true, pageURL},
        {"null body", nullptr, true, pageURL},
        {"no action", {{"verb", "echo"}}, true, pageURL},
        {"action not a string", {{"action", 3}}, true, pageURL},
    };
    for (const auto& row : rows) {
        const auto answer = page().postFrom(row.body, row.mainFrame, row.url);
        // The count matters as much as the text: a refused message still needs one answer, or the
        // page would wait for it.
        EXPECT_EQ(answer->calls, 1) << row.name;
        EXPECT_EQ(answer->error, "Invalid request") << row.name;
    }
    EXPECT_TRUE(served.empty());
}

// The body, frame and URL are all good here. What is wrong is that the view was made by the app
// but belongs to no editor.
TEST_F(Dispatcher, RefusesAWebViewThatIsNoLongerAnEditor) {
    auto stray = app->makeWebView();
    auto& web = static_cast<headless::HeadlessWebView&>(*stray);
    const auto answer =
        web.postFrom({{"action", "echo"}}, true, "file:///bundle/Resources/index.html");
    EXPECT_EQ(answer->error, "Invalid request");
}

// "./sub/../index.html" shortens to the page's own address before the comparison. A query is not
// dropped in the same way and is refused above.
TEST_F(Dispatcher, AcceptsThePageURLInStandardizedForm) {
    const auto answer =
        page().postFrom({{"action", "echo"}}, true, "file:///bundle/Resources/./sub/../index.html");
    EXPECT_EQ(answer->value, (json{{"action", "echo"}}));
    EXPECT_EQ(served, std::vector<std::string>{"echo " + editor->id});
}

TEST_F(Dispatcher, MatchesActionNamesExactlyAndAnswersUnknownAction) {
    // Differences in case and a trailing space are enough to miss the echo row. "unbuilt" does
    // match a row, but one without a handler.
    for (const char* name : {"Echo", "echo ", "", "unbuilt", "nothingLikeIt"}) {
        const auto answer = page().post({{"action", name}});
        EXPECT_EQ(answer->error, "Unknown action") << name;
        EXPECT_EQ(answer->calls, 1) << name;
    }
    EXPECT_TRUE(served.empty());
}

TEST_F(Dispatcher, ADecliningRowLetsTheNextRowServe) {
    // The path "/a" is a string, so the first row serves it. With no path, or with the number 5,
    // that row declines and fallback answers false.
    EXPECT_EQ(page().post({{"action", "deleteFile"}, {"path", "/a"}})->value, json(true));
    EXPECT_EQ(page().post({{"action", "deleteFile"}})->value, json(false));
    EXPECT_EQ(page().post({{"action", "deleteFile"}, {"path", 5}})->value, json(false));
    EXPECT_EQ(served, (std::vector<std::string>{"with path", "fallback", "fallback"}));
}

TEST_F(Dispatcher, AnswersExactlyOnceWhenAHandlerThrows) {
    const auto failed = page().post({{"action", "fails"}});
    EXPECT_EQ(failed->calls, 1);
    EXPECT_EQ(failed->error, "The disk is full.");
    const auto late = page().post({{"action", "repliesThenThrows"}});
    // The value 1 was sent before the exception, and it stays the only answer.
    EXPECT_EQ(late->calls, 1);
    EXPECT_EQ(late->value, json(1));
    const auto odd = page().post({{"action", "throwsOddly"}});
    EXPECT_EQ(odd->calls, 1);
    // An AppError's own text reaches the page; something thrown that carries no text gets the
    // general sentence.
    EXPECT_EQ(odd->error, request_failed);
}

TEST_F(Dispatcher, DeliversQueuedRepliesOnTheMainQueue) {
    const auto answer = page().post({{"action", "queued"}});
    // Tasks run in order, so an empty one that is waited for shows that the earlier one has
    // finished.
    app->fileReads.sync([] {});
    EXPECT_FALSE(answer->answered); // posted to the main queue, not called on the worker
    platform.queue.runPending();
    EXPECT_EQ(answer->value, json("from the queue"));
    EXPECT_EQ(answer->calls, 1);
}

// Web view replies are freed on the main thread, even when a worker's task holds the last
// copy of the page reply.
TEST_F(Dispatcher, TheNativeReplyIsReleasedOnTheMainThread) {
    // Notes which thread runs its destructor, and so which thread let go of the native reply
    // holding it.
    struct Witness {
        std::thread::id* freedOn;
        ~Witness() { *freedOn = std::this_thread::get_id(); }
    };
    std::thread::id freedOn;
    auto witness = std::make_shared<Witness>(Witness{&freedOn});
    PageReply reply([witness](auto, auto) {}, platform.queue);
    // From here the reply function alone keeps the witness alive.
    witness.reset();
    std::promise<void> answered;
    std::promise<void> delivered;
    // The promises are captured by reference and the reply by copy, so the worker owns a copy of
    // its own that outlives the main thread's.
    replyOnQueue(app->fileReads, reply, [&, reply] {
        reply.value(true);
        answered.set_value();
        delivered.get_future().wait(); // the main thread runs the reply before this task ends
    });
    // Drops this thread's copy. Otherwise the main thread would hold the last one and the test
    // would prove nothing about the worker.
    reply = PageReply([](auto, auto) {}, platform.queue);
    // Wait for the reply to be posted, run it here, and only then let the task end. The worker's
    // copy therefore goes last, which is the case under test; the final sync waits until that has
    // happened.
    answered.get_future().wait();
    platform.queue.runPending();
    delivered.set_value();
    app->fileReads.sync([] {});
    EXPECT_EQ(freedOn, std::this_thread::get_id());
}

TEST_F(Dispatcher, AQueuedTaskThatThrowsIsAnsweredAndTheQueueGoesOn) {
    const auto failed = page().post({{"action", "throwsOnQueue"}});
    app->fileReads.async([] { throw 42; }); // no reply waits on this one; the app must live on
    // Queued behind both throwing tasks, so its answer shows that the worker survived them.
    const auto later = page().post({{"action", "queued"}});
    app->fileReads.sync([] {});
    platform.queue.runPending();
    EXPECT_EQ(failed->calls, 1);
    EXPECT_EQ(failed->error, "The disk is full.");
    EXPECT_EQ(later->value, json("from the queue"));
}

TEST_F(Dispatcher, HoldsMessagesThatArriveWhileAModalPanelIsOpen) {
    std::shared_ptr<headless::PageAnswer> during;
    // Runs while the first handler is waiting in its alert. The post returns without an answer,
    // because the message is held until that handler is done.
    duringModal = [&] {
        during = page().post({{"action", "echo"}});
        EXPECT_FALSE(during->answered);
    };
    const auto first = page().post({{"action", "modal"}});
    EXPECT_EQ(first->value, json(true));
    ASSERT_TRUE(during);
    EXPECT_EQ(during->calls, 1);
    // Echo comes after "modal closes": the second message did not run inside the first, and it was
    // served without another post to set it off.
    EXPECT_EQ(served,
              (std::vector<std::string>{"modal opens", "modal closes", "echo " + editor->id}));
}

TEST_F(Dispatcher, BroadcastReachesEveryOtherWindowHiddenOnesToo) {
    auto second = openShown();
    auto third = open(); // never shown
    const auto script = "window.dispatchEvent(new Event('terminal-opacity-changed'))";
    // Counted before the post, so the last check shows that the sender got no event of its own.
    const auto before = webOf(*second).scripts.size();
    EXPECT_EQ(webOf(*second).post({{"action", "terminalOpacity"}})->value, json(true));
    EXPECT_EQ(page().scripts.back(), script);
    EXPECT_EQ(webOf(*third).scripts, std::vector<std::string>{script});
    EXPECT_EQ(webOf(*second).scripts.size(), before);
}

} // namespace
} // namespace gwpp::testing
