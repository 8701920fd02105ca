/*
 * Follows editor windows from creation to teardown on the headless platform, where delayed work
 * happens only when a test advances the queue's virtual clock. A window starts hidden, and its
 * page counts as ready 40 ms after the load finishes, or 1.2 seconds after opening if no load is
 * reported. Focus asked for earlier is remembered and carried out at that point. The later tests
 * cover which editor is chosen when none is named, and how disk changes and opened files reach a
 * page as events.
 */
#include "app_fixture.hpp"
#include "shell/frame_autosave.hpp"

namespace gwpp::testing {
namespace {

using EditorWindows = AppFixture;

TEST_F(EditorWindows, AreCreatedInvisibleLoadingTheEditorPage) {
    auto editor = open();
    auto& window = windowOf(*editor);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.alpha(), 0);
    EXPECT_EQ(window.title(), "Glyphwick++ Window 1");
    EXPECT_EQ(webOf(*editor).loadedURL, "file:///bundle/Resources/index.html");
    EXPECT_EQ(webOf(*editor).readAccessFolder, "/bundle/Resources");
    EXPECT_EQ(editor->codingProcesses.sessionLauncher(), "/bundle/Resources/ttyspawn");
    // The window's services and their queues.
    EXPECT_EQ(editor->workspace.queue().label(), "local.inkhollow.workspace");
    EXPECT_EQ(editor->codingProcesses.queue().label(), "local.inkhollow.coding-processes");
    EXPECT_EQ(editor->fileWatch->queue().label(), "local.inkhollow.file-watch");
}

TEST_F(EditorWindows, UseAutosaveNamesAndCascadeFromTheKeyWindow) {
    // Saved before the first window opens, since the frame is read at that time.
    saveWindowFrame(defaults, "EditorWindow", {100, 50, 900, 600});
    auto first = openShown();
    EXPECT_EQ(windowOf(*first).frameAutosaveName(), "EditorWindow");
    EXPECT_EQ(windowOf(*first).frame(), (platform::Frame{100, 50, 900, 600}));

    // Opened while the first window is key, so it takes that window's frame, moved by the cascade
    // step and with the size kept: x 100 + 24 = 124, y 50 + 24 = 74.
    auto second = open();
    EXPECT_EQ(windowOf(*second).frameAutosaveName(), "EditorWindow-" + second->id);
    // 24 right and 24 down (y grows downwards).
    EXPECT_EQ(windowOf(*second).frame(), (platform::Frame{124, 74, 900, 600}));

    // Moving the window saves its frame at once, under its own name; it need not close first.
    windowOf(*second).setFrame({1, 2, 800, 500});
    EXPECT_EQ(savedWindowFrame(defaults, "EditorWindow-" + second->id),
              (platform::Frame{1, 2, 800, 500}));
}

TEST_F(EditorWindows, FirstWindowWithoutSavedFrameIsCentred) {
    auto editor = open();
    EXPECT_TRUE(windowOf(*editor).centered);
}

TEST_F(EditorWindows, RevealAtFinishedLoadPlusFortyMilliseconds) {
    auto editor = open();
    // The page isn't ready, so this only records that the window should be shown and made key.
    app->focusEditor(*editor);
    EXPECT_FALSE(windowOf(*editor).isVisible()); // not before the page is ready
    webOf(*editor).finishLoading();
    // One millisecond short of the 40 ms delay. The next step brings the total to 41 ms and
    // crosses it.
    platform.queue.advance(0.039);
    EXPECT_FALSE(editor->pageReady);
    platform.queue.advance(0.002);
    EXPECT_TRUE(editor->pageReady);
    EXPECT_TRUE(windowOf(*editor).isKey());
    EXPECT_EQ(windowOf(*editor).fades, std::vector<double>{0.14});
    EXPECT_EQ(platform.activations, 1);
    EXPECT_EQ(app->preferredEditor, editor);
}

TEST_F(EditorWindows, FallbackRevealsAfterOnePointTwoSeconds) {
    auto editor = open();
    app->focusEditor(*editor);
    // No load is ever reported here. The steps add up to 1.21 seconds, either side of the 1.2
    // second limit.
    platform.queue.advance(1.19);
    EXPECT_FALSE(windowOf(*editor).isVisible());
    platform.queue.advance(0.02);
    EXPECT_TRUE(windowOf(*editor).isVisible());
    EXPECT_TRUE(windowOf(*editor).isKey());
}

// Nobody asked for this window, so the fallback marks the page as ready without showing it. A
// later focus then has nothing to wait for.
TEST_F(EditorWindows, WindowNotWaitingStaysHiddenButCountsAsReady) {
    auto editor = open();
    platform.queue.advance(1.3);
    EXPECT_FALSE(windowOf(*editor).isVisible());
    EXPECT_TRUE(editor->pageReady);
    app->focusEditor(*editor); // ready now: shown at once, without a fade
    EXPECT_TRUE(windowOf(*editor).isKey());
    EXPECT_EQ(windowOf(*editor).alpha(), 1);
    EXPECT_TRUE(windowOf(*editor).fades.empty());
}

TEST_F(EditorWindows, RevealWithoutKeyFocusOnlyOrdersFront) {
    auto editor = open();
    // Set directly instead of through focusEditor, which would also ask for key focus. The window
    // is shown while the app stays in the background.
    editor->pendingReveal = true;
    webOf(*editor).finishLoading();
    platform.queue.advance(0.05);
    EXPECT_TRUE(windowOf(*editor).isVisible());
    EXPECT_FALSE(windowOf(*editor).isKey());
    EXPECT_EQ(platform.activations, 0);
}

TEST_F(EditorWindows, LoadOfAWebViewThatIsNoEditorIsIgnored) {
    auto editor = open();
    auto stray = app->makeWebView();
    static_cast<headless::HeadlessWebView&>(*stray).finishLoading();
    // Longer than the 40 ms after a load but well short of the 1.2 second fallback, so a ready
    // page could only come from the stray view's load.
    platform.queue.advance(0.1);
    EXPECT_FALSE(editor->pageReady);
}

TEST_F(EditorWindows, StartupWelcomeFiresOnceInTheWelcomeWindowOnly) {
    auto editor = open();
    app->startupWelcomeEditor = editor;
    // The event goes out at the reveal, to the editor named as startupWelcomeEditor once its
    // welcome is ready.
    editor->welcomeReady = true;
    app->focusEditor(*editor);
    platform.queue.advance(1.2);
    const auto welcome = "window.dispatchEvent(new Event('startup-welcome'))";
    EXPECT_EQ(webOf(*editor).scripts, std::vector<std::string>{welcome});
    // Focusing again shows the window again but must not repeat the welcome.
    app->focusEditor(*editor);
    EXPECT_EQ(webOf(*editor).scripts.size(), 1u);
}

TEST_F(EditorWindows, KeyEditorFallsBackToPreferredThenFirst) {
    EXPECT_EQ(app->keyEditor(), nullptr);
    auto first = open();
    auto second = open();
    // Windows that were never shown are not key and none is preferred yet, so the first one opened
    // is used.
    EXPECT_EQ(app->keyEditor(), first.get());
    app->preferredEditor = second;
    EXPECT_EQ(app->keyEditor(), second.get());
    // A window that is really key wins over the preferred editor, which is still the second one.
    windowOf(*first).makeKeyAndOrderFront();
    EXPECT_EQ(app->keyEditor(), first.get());
}

TEST_F(EditorWindows, ReopenFocusesTheKeyEditor) {
    auto editor = openShown();
    windowOf(*editor).orderOut();
    app->reopen(false);
    EXPECT_TRUE(windowOf(*editor).isVisible());
    EXPECT_TRUE(windowOf(*editor).isKey());
}

TEST_F(EditorWindows, DiskChangesReachOnlyVisibleOrMiniaturizedPages) {
    auto editor = open();
    // The window has not been shown yet. This notice is dropped, not saved for later: the single
    // script found at the end belongs to the second one.
    editor->fileWatch->notifyChanged();
    EXPECT_TRUE(webOf(*editor).asyncScripts.empty());
    windowOf(*editor).orderFront();
    // Taken off screen before it is miniaturized, so the second notice gets through for the
    // miniaturized state and not because the window is visible.
    windowOf(*editor).orderOut();
    windowOf(*editor).miniaturize();
    editor->fileWatch->notifyChanged();
    EXPECT_EQ(webOf(*editor).asyncScripts,
              std::vector<std::string>{"window.dispatchEvent(new Event('disk-files-changed'))"});
}

TEST_F(EditorWindows, DroppedFilesQueueInThatWindowAndComeForward) {
    auto first = openShown();
    auto second = openShown();
    // Makes the other window key, so the files can land in the second only because they were
    // dropped there.
    windowOf(*first).makeKeyAndOrderFront();
    EXPECT_TRUE(webOf(*second).dropFiles({"/a.txt", "/b.txt"}));
    EXPECT_EQ(second->pendingFiles, (std::vector<std::string>{"/a.txt", "/b.txt"}));
    EXPECT_TRUE(first->pendingFiles.empty());
    EXPECT_TRUE(windowOf(*second).isKey());
    EXPECT_EQ(webOf(*second).scripts.back(), "window.dispatchEvent(new Event('files-opened'))");
    EXPECT_FALSE(webOf(*second).dropFiles({})); // a drag without files stays with the page
}

TEST_F(EditorWindows, LinkToALocalFileBecomesAPendingFile) {
    auto editor = openShown();
    const bool allowed =
        webOf(*editor).navigate({platform::FrameKind::main, true, "file:///home/u/n.txt"});
    // The page itself must not navigate away. The file URL is turned into a plain path and queued
    // for the editor instead.
    EXPECT_FALSE(allowed);
    EXPECT_EQ(editor->pendingFiles, std::vector<std::string>{"/home/u/n.txt"});
    EXPECT_EQ(webOf(*editor).scripts.back(), "window.dispatchEvent(new Event('files-opened'))");
    EXPECT_FALSE(webOf(*editor).navigate({platform::FrameKind::main, true, "https://example.com"}));
    // The web link is refused as well but is not a file, so nothing is added to the queue.
    EXPECT_EQ(editor->pendingFiles.size(), 1u);
}

TEST_F(EditorWindows, FilesOpenedWithoutAWindowWaitInTheApp) {
    // Order and duplicates are kept; the same path given twice waits twice.
    app->openFiles({"/x.txt", "/x.txt"});
    EXPECT_EQ(app->pendingFiles, (std::vector<std::string>{"/x.txt", "/x.txt"}));
}

TEST_F(EditorWindows, DelayedWorkDoesNothingOnceTheAppIsGone) {
    auto editor = open();
    app->focusEditor(*editor);
    // Keeps the window alive by itself, so it can still be examined after the editor and the App
    // are gone.
    const std::shared_ptr<platform::Window> window = editor->window;
    editor.reset();
    app.reset();
    platform.queue.advance(2); // the fallback finds neither App nor editor: nothing happens
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(platform.activations, 0);
}

} // namespace
} // namespace gwpp::testing
