// Closing hides an editor window and keeps it; showing all brings the windows back; quitting
// saves every page and the layout, or asks.

#include "session_fixture.hpp"
#include "shell/lifecycle/page_flush.hpp"

namespace gwpp::testing {
namespace {

using nlohmann::json;

class WindowLifecycle : public SessionFixture {
protected:
    // The delegate is set from a raw pointer, so it must be set again whenever app is replaced, as
    // startAgain does.
    WindowLifecycle() { platform.delegate = app.get(); }
    bool watching(EditorContext& editor) {
        FileWatch* watch = editor.fileWatch.get();
        bool enabled = false;
        // The flag is read on the watch's own queue. sync returns only after the block has run, so
        // writing to a local captured by reference is sound.
        watch->queue().sync([&] { enabled = watch->enabled(); });
        return enabled;
    }
    // The watcher takes no file lists once it is closed.
    bool watcherClosed(EditorContext& editor) {
        FileWatch* watch = editor.fileWatch.get();
        bool refused = false;
        // A value coming back from watch means the list was refused. On a watcher that is still
        // open this is a real call with a new list, so the tests probe only once they have nothing
        // more to ask of the watching.
        watch->queue().sync([&] { refused = watch->watch({"/tmp"}).has_value(); });
        return refused;
    }
    // A new App on the same platform, with no termination replies or alerts recorded yet.
    void startAgain() {
        // The delegate must follow straight after the new App, since it still points at the old
        // one. The replies and alerts are cleared so that a case can expect exactly one of each.
        app = std::make_shared<App>(platform, defaults, store());
        platform.delegate = app.get();
        platform.terminationReplies.clear();
        platform.scriptedAlerts.shown.clear();
    }
    // Two windows, the second hidden, after a full save.
    std::pair<std::shared_ptr<EditorContext>, std::shared_ptr<EditorContext>> savedWithOneHidden() {
        auto first = openShown();
        auto hidden = openShown();
        // Closing comes before the save, so that the stored session already has one visible and
        // one hidden window. The pair is returned in opening order, which the flush tests rely on
        // as window order.
        windowOf(*hidden).userCloses();
        bool saved = false;
        // The error is empty on success, so saved turns true only if the callback ran and reported
        // nothing. It captures a local by reference and therefore has to run within the settle
        // below.
        app->saveSession(nullptr, false, [&](std::optional<std::string> error) { saved = !error; });
        settle();
        EXPECT_TRUE(saved);
        return {first, hidden};
    }
    std::size_t flushCalls(EditorContext& editor) {
        std::size_t calls = 0;
        // Only exact matches of the quit script count, so other scripts sent to the page do not
        // disturb the number; each match adds 1.
        for (const auto& script : webOf(editor).asyncScripts)
            calls += script == quit_flush_script;
        return calls;
    }
};

TEST_F(WindowLifecycle, ClosingHidesInOrderAndTheNextSaveStoresItHidden) {
    auto editor = openShown();
    auto other = openShown();
    // The app holds this editor weakly, which is why the tests ask expired() and lock(). The
    // editor itself stays alive here, so expiry after the close shows that the reference was
    // reset.
    app->startupWelcomeEditor = editor;
    settle();
    ASSERT_TRUE(watching(*editor));

    // False means that the close was turned down: the window is only hidden, and both editors stay
    // in the list.
    EXPECT_FALSE(windowOf(*editor).userCloses());
    EXPECT_FALSE(windowOf(*editor).isVisible());
    EXPECT_FALSE(watching(*editor));
    EXPECT_EQ(app->editors.size(), 2u);
    EXPECT_TRUE(app->startupWelcomeEditor.expired());
    const auto& scripts = webOf(*editor).scripts;
    // Stops the test before size() - 2 could wrap around on a shorter list.
    ASSERT_GE(scripts.size(), 2u);
    // The welcome is dismissed before the page is told to flush, so the flush must be the very
    // last script.
    EXPECT_EQ(scripts[scripts.size() - 2],
              "window.dispatchEvent(new Event('startup-welcome-dismiss'))");
    EXPECT_EQ(scripts.back(), "window.flushSession?.()");
    EXPECT_EQ(platform.terminations, 0);

    bool saved = false;
    app->saveSession(nullptr, false, [&](std::optional<std::string> error) { saved = !error; });
    settle();
    ASSERT_TRUE(saved);
    const json windows = readJSON(store())["windows"];
    // Hiding does not move an editor: the closed one was opened first and is still stored at index
    // 0.
    EXPECT_EQ(windows[0]["visible"], false);
    EXPECT_EQ(windows[1]["visible"], true);
}

TEST_F(WindowLifecycle, MinimisingAWindowDismissesItsWelcome) {
    auto editor = openShown();
    auto other = openShown();
    app->startupWelcomeEditor = editor;
    // Minimising the other window first shows that the welcome is tied to its own editor and not
    // to just any window.
    windowOf(*other).miniaturize();
    EXPECT_EQ(app->startupWelcomeEditor.lock(), editor);
    windowOf(*editor).miniaturize();
    EXPECT_TRUE(app->startupWelcomeEditor.expired());
    EXPECT_EQ(webOf(*editor).scripts.back(),
              "window.dispatchEvent(new Event('startup-welcome-dismiss'))");
}

TEST_F(WindowLifecycle, AWindowOfNoEditorClosesNormally) {
    // The window reports to the app, but no editor owns it. The app then has nothing to keep, so
    // it lets the close go through.
    headless::HeadlessWindow stray({}, *app);
    EXPECT_TRUE(stray.userCloses());
}

TEST_F(WindowLifecycle, ShowAllEditorsBringsEveryWindowBackAndFocusesTheKeyOne) {
    app->showAllEditors(); // no editor: nothing happens
    EXPECT_EQ(platform.activations, 0);

    auto first = openShown();
    auto hidden = openShown();
    auto small = openShown();
    windowOf(*hidden).userCloses();
    windowOf(*small).miniaturize();
    // Focusing first and closing afterwards leaves a preferred editor that is itself hidden. It
    // must still end as the key window, although two others are brought back with it.
    app->focusEditor(*first);
    windowOf(*first).userCloses(); // the preferred editor, now hidden too
    settle();

    app->showAllEditors();
    settle();
    for (const auto& editor : {first, hidden, small}) {
        EXPECT_TRUE(windowOf(*editor).isVisible() && !windowOf(*editor).isMiniaturized());
        EXPECT_TRUE(watching(*editor));
    }
    EXPECT_TRUE(windowOf(*first).isKey());
    EXPECT_FALSE(windowOf(*hidden).isKey() || windowOf(*small).isKey());
}

TEST_F(WindowLifecycle, QuitWithoutWindowsEndsAtOnce) {
    platform.requestTermination();
    // There is no settle before this check: with no page to wait for, termination happens within
    // the request itself.
    EXPECT_EQ(platform.terminations, 1);
    EXPECT_FALSE(app->quitting);
}

TEST_F(WindowLifecycle, QuitFlushesEveryPageThenSavesTheLayout) {
    const auto [first, hidden] = savedWithOneHidden();

    platform.requestTermination();
    // quitting is set before any page has answered, and that is what lets the second request below
    // be ignored.
    EXPECT_TRUE(app->quitting);
    EXPECT_EQ(platform.terminations, 0);
    platform.requestTermination(); // a second request while quitting starts nothing
    settle();
    EXPECT_EQ(flushCalls(*first), 1u);
    EXPECT_EQ(flushCalls(*hidden), 1u); // every page is asked at once
    // Answers are taken in window order: a later page's answer alone saves nothing.
    webOf(*hidden).answerAsync("true");
    settle();
    // The earlier full save did not write the layout file, so its presence later on can only come
    // from the quit.
    EXPECT_FALSE(std::filesystem::exists(layout()));
    EXPECT_TRUE(platform.terminationReplies.empty());
    webOf(*first).answerAsync("true");
    settle();

    // Exactly one reply, although termination was requested twice.
    EXPECT_EQ(platform.terminationReplies, std::vector<bool>{true});
    EXPECT_TRUE(platform.scriptedAlerts.shown.empty());
    EXPECT_TRUE(std::filesystem::exists(layout()));
    EXPECT_TRUE(watcherClosed(*first) && watcherClosed(*hidden));
}

// The quit's save on its own: the same flushes and layout file, and nothing stops.
TEST_F(WindowLifecycle, TheQuitsSaveAloneStopsNothing) {
    const auto [first, hidden] = savedWithOneHidden();

    // The outer optional tells whether the callback ran, the inner one carries its error. Success
    // is an outer value holding an empty inner one; a callback that never came leaves the outer
    // empty.
    std::optional<std::optional<std::string>> outcome;
    app->saveEverySession([&](std::optional<std::string> error) { outcome = error; });
    settle();
    EXPECT_EQ(flushCalls(*first), 1u);
    EXPECT_EQ(flushCalls(*hidden), 1u);
    webOf(*hidden).answerAsync("true");
    webOf(*first).answerAsync("true");
    settle();

    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(layout()));
    EXPECT_FALSE(app->quitting);
    EXPECT_TRUE(platform.terminationReplies.empty());
    EXPECT_FALSE(watcherClosed(*first) || watcherClosed(*hidden));
}

// Each way a quit can fail brings the alert; each answer is kept to.
TEST_F(WindowLifecycle, AFailedQuitAsksAndKeepsTheAnswer) {
    struct Case {
        const char* what;
        std::function<void(headless::HeadlessWebView&)> page;
        std::string information;
        int answer;
    };
    // The answer is an index into the alert's buttons: 0 is Keep Editing, 1 is Quit. The last row
    // sends no answer at all but moves the platform's clock on by the flush limit.
    const std::vector<Case> cases = {
        {"rejects", [](auto& web) { web.answerAsync(std::nullopt, "Error: disk full"); },
         "Error: disk full", 0},
        {"rejects", [](auto& web) { web.answerAsync(std::nullopt, "Error: disk full"); },
         "Error: disk full", 1},
        {"answers garbage", [](auto& web) { web.answerAsync("{\"x\":1}"); }, flush_garbled_message,
         0},
        {"never answers", [this](auto&) { platform.queue.advance(quit_flush_limit_seconds); },
         flush_timed_out_message, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what + std::string(" / answer ") + std::to_string(test.answer));
        startAgain();
        auto editor = openShown();
        auto second = openShown();
        // The answer is scripted before the request, so it is ready whenever the alert comes up.
        platform.scriptedAlerts.answers = {test.answer};

        platform.requestTermination();
        settle();
        // Only the first window's page acts. The second stays silent, so a rejected or garbled
        // answer has to bring the alert without waiting for it.
        test.page(webOf(*editor));
        settle();

        ASSERT_EQ(platform.scriptedAlerts.shown.size(), 1u);
        const auto& alert = platform.scriptedAlerts.shown.front();
        EXPECT_EQ(alert.message, "The session could not be saved. Quit anyway?");
        EXPECT_EQ(alert.information, test.information);
        EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Keep Editing", "Quit"}));
        EXPECT_EQ(alert.dismissAnswer, 0); // dismissing keeps editing
        // The reply follows the button: answer 1 gives true and closes the watchers, answer 0
        // gives false and leaves them running. In both cases quitting is false again afterwards.
        EXPECT_EQ(platform.terminationReplies, std::vector<bool>{test.answer == 1});
        EXPECT_FALSE(app->quitting);
        EXPECT_EQ(watcherClosed(*editor), test.answer == 1);
        EXPECT_TRUE(windowOf(*editor).isVisible());
    }
}

// The first failure in window order is the one told, whatever order the answers come in.
TEST_F(WindowLifecycle, AQuitTellsTheFirstFailureInWindowOrder) {
    struct Case {
        const char* what;
        std::optional<std::string> first; // the first window's failure, if any
        std::string information;
    };
    const std::vector<Case> cases = {
        {"both fail", "Error: first", "Error: first"},
        {"only the second fails", std::nullopt, "Error: second"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        startAgain();
        auto editor = openShown();
        auto second = openShown();
        platform.scriptedAlerts.answers = {0};

        platform.requestTermination();
        settle();
        // The later window fails first in time. Its error is held back until the first window has
        // answered: if that one fails too, "Error: first" is told, otherwise "Error: second".
        webOf(*second).answerAsync(std::nullopt, "Error: second");
        settle();
        EXPECT_TRUE(platform.scriptedAlerts.shown.empty()); // the first window has not answered
        if (test.first)
            webOf(*editor).answerAsync(std::nullopt, *test.first);
        else
            webOf(*editor).answerAsync("true");
        settle();
        ASSERT_EQ(platform.scriptedAlerts.shown.size(), 1u);
        EXPECT_EQ(platform.scriptedAlerts.shown.front().information, test.information);
        EXPECT_EQ(platform.terminationReplies, std::vector<bool>{false});
    }
}

TEST_F(WindowLifecycle, AFailedLayoutSaveAsksWithItsSentence) {
    auto editor = openShown();
    // The page will answer well, so the failure can only come from saving. The test asks for some
    // text in the alert without fixing its wording.
    breakStore();
    platform.scriptedAlerts.answers = {0};
    platform.requestTermination();
    settle();
    webOf(*editor).answerAsync("true");
    settle();
    ASSERT_EQ(platform.scriptedAlerts.shown.size(), 1u);
    EXPECT_FALSE(platform.scriptedAlerts.shown.front().information.empty());
    EXPECT_EQ(platform.terminationReplies, std::vector<bool>{false});

    // Keep Editing leaves the application able to quit again.
    app->store = store();
    // The second attempt asks the page anew, so it needs its own answer. The replies are not
    // cleared in between, hence false followed by true.
    platform.requestTermination();
    settle();
    webOf(*editor).answerAsync("true");
    settle();
    EXPECT_EQ(platform.terminationReplies, (std::vector<bool>{false, true}));
}

} // namespace
} // namespace gwpp::testing
