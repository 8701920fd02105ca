// Quick capture: the note's file name, the panel's draft and Keep button, and the kept note's
// way into an editor window.

#include "session_fixture.hpp"
#include "shell/frame_autosave.hpp"
#include "shell/session/session_files.hpp"
#include "tools/quick_capture/note_file_name.hpp"

#include <deque>

namespace gwpp {
namespace {

using nlohmann::json;
using namespace quick_capture;
using testing::SessionFixture;

// Separators, control and format characters and runs of white space each become one space, and
// spaces and dots are trimmed from both ends. One .md ending is removed before .md is added, so
// "Plan.MD" gives "Plan.md" and "a.md.md" stays as it is. A title with nothing left falls back to
// "Quick Capture".
TEST(NoteFileName, FromTheTitle) {
    // The limit is 100 characters as a reader counts them, without the ending. 99 letters plus an
    // e with a combining accent are 101 code points but 100 characters, so the accent stays, and a
    // flag of two code points counts as one. White space left at the end by the cut is dropped, so
    // 99 letters, a space and a c give a name of 99 letters.
    const std::string long150(150, 'a');
    const struct {
        const char* name;
        std::string title;
        std::string expected;
    } rows[] = {
        {"empty", "", "Quick Capture.md"},
        {"plain", "Shopping list", "Shopping list.md"},
        {"separators only", " /:.\\ . ", "Quick Capture.md"},
        {"a colon or slash between words", "a:b/c\\d", "a b c d.md"},
        {"runs of white space", "  one \t\n two\u3000three  ", "one two three.md"},
        {"dots at both ends", "..notes...", "notes.md"},
        {"an ending .md in any case", "Plan.MD", "Plan.md"},
        {"only one ending goes", "a.md.md", "a.md.md"},
        {"controls and format characters", "a\x01z\u200Bq\u00ADr", "a z q r.md"},
        {"150 characters keep 100", long150, std::string(100, 'a') + ".md"},
        {"white space left by the cut goes", std::string(99, 'b') + " c",
         std::string(99, 'b') + ".md"},
        {"characters, not code points", std::string(99, 'x') + "e\u0301f",
         std::string(99, 'x') + "e\u0301.md"},
        {"a flag is one character", std::string(99, 'y') + "\U0001F1EB\U0001F1F7z",
         std::string(99, 'y') + "\U0001F1EB\U0001F1F7.md"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(noteFileName(row.title), row.expected) << row.name << ": " << row.title;
}

// The controller on its own, its hand-off answered by the test.
class CaptureController : public ::testing::Test {
protected:
    // The hand-off only queues its arguments, so a keep stays unfinished until the test calls
    // answer. This lets a test look at the panel while the keep is still running.
    CaptureController()
        : controller(defaults, [this](std::string name, std::string text, CaptureDone done) {
              handOffs.push_back({std::move(name), std::move(text), std::move(done)});
          }) {}
    headless::ScriptedCaptureView& panel() {
        // Made on first use and then reused, so a test can call panel() for each step and stay on
        // the same view.
        if (!controller.panel()) controller.makePanel(platform);
        return *platform.captureViews.back();
    }
    // Ends the oldest waiting keep: nullopt reports success, a string gives the reason for a
    // failure. At least one hand-off must be waiting.
    void answer(std::optional<std::string> error) {
        auto next = std::move(handOffs.front());
        // Taken off the queue before done is called, so that anything done sets off finds the
        // finished hand-off gone.
        handOffs.pop_front();
        next.done(std::move(error));
    }

    struct HandOff {
        std::string name, text;
        CaptureDone done;
    };
    headless::HeadlessApplication platform;
    headless::MemoryDefaults defaults;
    std::deque<HandOff> handOffs;
    // Declared last because it is built with defaults and its hand-off writes to handOffs; both
    // must exist before it and outlive it.
    QuickCaptureController controller;
};

TEST_F(CaptureController, TheDraftIsRestoredAsStoredOrAsEmptyText) {
    const struct {
        const char* name;
        // nullopt leaves the key out of the store altogether, which differs from storing a value
        // of the wrong type.
        std::optional<json> stored;
        std::string title, text;
        bool keep;
    } rows[] = {
        {"none", std::nullopt, "", "", false},
        {"as typed", json{{"title", " T "}, {"text", "line\n  "}}, " T ", "line\n  ", true},
        {"not a dictionary", json::array({"title"}), "", "", false},
        {"values not strings", json{{"title", 3}, {"text", nullptr}}, "", "", false},
        {"one key missing", json{{"text", "only"}}, "", "only", true},
    };
    // Each row has its own platform, store and controller instead of the fixture's, so no draft or
    // panel carries over. Title and text fall back to empty separately: a draft holding only a
    // text still restores that text.
    for (const auto& row : rows) {
        headless::HeadlessApplication app;
        headless::MemoryDefaults store;
        if (row.stored) store.set(draft_key, *row.stored);
        QuickCaptureController fresh(store, [](auto, auto, auto) {});
        fresh.makePanel(app);
        ASSERT_EQ(app.captureViews.size(), 1u) << row.name;
        const auto& view = *app.captureViews[0];
        EXPECT_EQ(view.titleText, row.title) << row.name;
        EXPECT_EQ(view.noteText, row.text) << row.name;
        EXPECT_EQ(view.keepEnabled, row.keep) << row.name;
        EXPECT_EQ(view.status, idle_status) << row.name;
    }
}

TEST_F(CaptureController, KeepNeedsTextThatIsNotBlank) {
    // A no-break space counts as blank, and a title does not make up for a missing text.
    const struct {
        const char* name;
        std::string title, text;
        bool enabled;
    } rows[] = {
        {"nothing", "", "", false},
        {"spaces and newlines", "", " \n\t\u00A0\n", false},
        {"a title alone", "Title", "", false},
        {"text", "", "x", true},
    };
    for (const auto& row : rows) {
        // All rows share one panel, so both fields are set each time, even to nothing; otherwise
        // the words of the row before would remain.
        panel().typeTitle(row.title);
        panel().typeText(row.text);
        EXPECT_EQ(panel().keepEnabled, row.enabled) << row.name;
        // Pressed in the disabled rows as well, where no hand-off may come of it.
        panel().pressKeep();
        EXPECT_EQ(handOffs.size(), row.enabled ? 1u : 0u) << row.name;
        // A started keep is finished at once, because a panel still waiting for its answer does
        // not take another one.
        if (!handOffs.empty()) answer(std::nullopt);
    }
}

TEST_F(CaptureController, EditsAndClosesStoreTheDraftAndReuseThePanel) {
    panel().typeTitle("Idea");
    // One edit is enough to store the whole draft, with the untouched text as an empty string.
    // Nothing waits for the panel to close.
    EXPECT_EQ(defaults.get(draft_key), (json{{"title", "Idea"}, {"text", ""}}));
    panel().typeText("  body  ");
    EXPECT_EQ(defaults.get(draft_key), (json{{"title", "Idea"}, {"text", "  body  "}}));
    panel().present({7, {}});
    panel().pressClose();
    EXPECT_FALSE(panel().visible);
    // Asking for a panel again after a close must not build a second view.
    controller.makePanel(platform);
    EXPECT_EQ(platform.captureViews.size(), 1u);
    // A later run of the application finds the same draft.
    headless::HeadlessApplication later;
    // Shares only the store with the first controller and has its own platform, so the restored
    // words can have come from nowhere but the store.
    QuickCaptureController again(defaults, [](auto, auto, auto) {});
    again.makePanel(later);
    EXPECT_EQ(later.captureViews[0]->titleText, "Idea");
    EXPECT_EQ(later.captureViews[0]->noteText, "  body  ");
}

TEST_F(CaptureController, TheFrameIsSavedUnderItsNameAndRestored) {
    // Without a saved frame the panel is centered once. A restored panel must not be centered, as
    // the count of 0 below checks, since that would undo the saved position.
    EXPECT_EQ(panel().centerings, 1);
    const platform::Frame moved{40, 50, 600, 480};
    panel().moveTo(moved);
    // The frame is found again by this name, so changing it would lose the positions already
    // saved.
    EXPECT_EQ(savedWindowFrame(defaults, "InkhollowQuickCapturePanel"), moved);
    headless::HeadlessApplication later;
    QuickCaptureController again(defaults, [](auto, auto, auto) {});
    again.makePanel(later);
    EXPECT_EQ(later.captureViews[0]->shownFrame, moved);
    EXPECT_EQ(later.captureViews[0]->centerings, 0);
}

TEST_F(CaptureController, AKeptNoteLeavesThePanelEmptyAndTheDraftGone) {
    panel().present({});
    panel().typeTitle("Trip: Rome/Paris.md");
    panel().typeText(" pack \n");
    panel().pressKeep();
    ASSERT_EQ(handOffs.size(), 1u);
    // Only the name goes through the file name rules. The text is handed over exactly as typed,
    // with its leading space and final newline.
    EXPECT_EQ(handOffs[0].name, "Trip Rome Paris.md");
    EXPECT_EQ(handOffs[0].text, " pack \n");
    // While the hand-off runs: read-only, Keep off, a second Keep does nothing.
    EXPECT_FALSE(panel().editable);
    EXPECT_FALSE(panel().keepEnabled);
    EXPECT_EQ(panel().status, keeping_status);
    panel().pressKeep();
    EXPECT_EQ(handOffs.size(), 1u);
    // The draft and the fields are cleared only on this successful answer, not when Keep is
    // pressed, so the note is not lost while the outcome is still open.
    answer(std::nullopt);
    EXPECT_FALSE(defaults.get(draft_key));
    EXPECT_EQ(panel().titleText, "");
    EXPECT_EQ(panel().noteText, "");
    EXPECT_FALSE(panel().visible);
    EXPECT_TRUE(panel().editable);
    EXPECT_FALSE(panel().keepEnabled);
    EXPECT_EQ(panel().status, idle_status);
    EXPECT_EQ(panel().toolTip, "");
}

TEST_F(CaptureController, AFailedKeepKeepsTheDraftAndSaysWhy) {
    panel().present({});
    panel().typeText("note");
    panel().pressKeep();
    answer("The editor is quitting. Your capture draft is kept.");
    // The status line shows a fixed sentence, and the particular reason goes into the tool tip.
    EXPECT_EQ(panel().status, keep_failed_status);
    EXPECT_EQ(panel().toolTip, "The editor is quitting. Your capture draft is kept.");
    EXPECT_EQ(panel().beeps, 1);
    EXPECT_TRUE(panel().visible);
    EXPECT_TRUE(panel().editable);
    // Keep is on again with the text still in place, so the same note can be tried once more
    // without retyping.
    EXPECT_TRUE(panel().keepEnabled);
    EXPECT_EQ(panel().noteText, "note");
    EXPECT_EQ(defaults.get(draft_key), (json{{"title", ""}, {"text", "note"}}));
    // The next edit brings the hint about closing back; the cause stays until a keep works.
    panel().typeText("note!");
    EXPECT_EQ(panel().status, idle_status);
    EXPECT_EQ(panel().toolTip, "The editor is quitting. Your capture draft is kept.");
    panel().pressKeep();
    answer(std::nullopt);
    EXPECT_EQ(panel().toolTip, "");
}

// The App's side: presenting the panel and delivering a kept note.
class CaptureDelivery : public SessionFixture {
protected:
    // Returns the same view on later calls, since the app reuses its panel. Call it before
    // app->quitting is set, because presenting does nothing while the app quits.
    headless::ScriptedCaptureView& presented() {
        app->presentQuickCapture();
        return *platform.captureViews.back();
    }
    // Types the note and keeps it; the chain runs to its end.
    void keep(const std::string& title, const std::string& text) {
        auto& panel = presented();
        panel.typeTitle(title);
        panel.typeText(text);
        panel.pressKeep();
        settle();
    }
    // at throws when the tab is not there, so a missing note fails the test instead of reading
    // past the end.
    static json captureTab(const EditorContext& editor, std::size_t index = 0) {
        return editor.pendingTabs().at(index);
    }
};

TEST_F(CaptureDelivery, WithNoWindowANewOneOpensWithTheNoteAsItsOnlyTab) {
    keep("Groceries", "milk\n");
    ASSERT_EQ(app->editors.size(), 1u);
    const auto& created = *app->editors[0];
    ASSERT_EQ(created.pendingTabs().size(), 1u);
    const json tab = captureTab(created);
    // The id cannot be known beforehand. Only its length is checked, 36 being that of a UUID
    // written with hyphens, and the comparison below takes the id from the tab itself.
    EXPECT_EQ(tab["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(tab, (json{{"id", tab["id"]},
                         {"name", "Groceries.md"},
                         {"text", "milk\n"},
                         {"original", ""},
                         {"markdownSource", true}}));
    EXPECT_TRUE(created.pendingReveal);
    // Saved before the window shows: the stored session lists the note.
    const json stored = readJSON(store());
    EXPECT_EQ(stored["activeWindow"], created.id);
    EXPECT_NE(stored.dump().find("Groceries.md"), std::string::npos);
    EXPECT_FALSE(platform.captureViews[0]->visible);
    EXPECT_FALSE(defaults.get(draft_key));
}

TEST_F(CaptureDelivery, AHiddenWindowComesBackKeyAndHearsOfTheTab) {
    const auto editor = openShown();
    // The window is hidden but its editor remains, so the note has a place to go and no second
    // editor may be made.
    windowOf(*editor).orderOut();
    keep("", "a thought");
    ASSERT_EQ(app->editors.size(), 1u);
    EXPECT_TRUE(windowOf(*editor).isVisible());
    EXPECT_TRUE(windowOf(*editor).isKey());
    EXPECT_EQ(captureTab(*editor)["name"], "Quick Capture.md");
    // This page is already running, so besides being queued in pendingTabs the tab has to be
    // announced by an event.
    EXPECT_EQ(webOf(*editor).scripts.back(), "window.dispatchEvent(new Event('tabs-transferred'))");
}

TEST_F(CaptureDelivery, ANoteWaitsForTheSessionWorkQueuedBeforeIt) {
    const auto editor = openShown();
    session::Finish earlier;
    // Blocks the session queue: the job puts its finish callback aside without calling it, so work
    // queued later cannot start until the test calls earlier.
    app->enqueueRecovery([&](session::Finish finish) { earlier = std::move(finish); },
                         [](auto, auto) {});
    auto& panel = presented();
    panel.typeText("first");
    panel.pressKeep();
    settle();
    // settle has returned and the tab is still missing, so the note is held back by the blocked
    // queue. The panel goes on showing that it is keeping.
    EXPECT_TRUE(editor->pendingTabs().empty());
    EXPECT_EQ(panel.status, keeping_status);
    // Finishing the blocking job lets the waiting note through.
    earlier(std::optional<json>(true));
    settle();
    ASSERT_EQ(editor->pendingTabs().size(), 1u);
    // The next note follows the first one's save.
    panel.typeText("second");
    panel.pressKeep();
    settle();
    // The second note is added behind the first and does not replace it.
    ASSERT_EQ(editor->pendingTabs().size(), 2u);
    EXPECT_EQ(captureTab(*editor, 0)["text"], "first");
    EXPECT_EQ(captureTab(*editor, 1)["text"], "second");
    const std::string stored = readJSON(store()).dump();
    EXPECT_LT(stored.find("first"), stored.find("second"));
}

TEST_F(CaptureDelivery, FailuresKeepTheDraftAndLeaveTheWindowsAsTheyWere) {
    const auto editor = openShown();
    // A tab already waiting in the window tells removing just the failed note apart from clearing
    // the whole list.
    editor->setPendingTabs({testing::doc("t", "T", "")});
    const auto before = editor->pendingTabs();
    // A save that fails: nothing is left in the window.
    breakStore();
    keep("Plan", "step one");
    const auto& panel = *platform.captureViews[0];
    EXPECT_EQ(editor->pendingTabs(), before);
    EXPECT_EQ(panel.status, keep_failed_status);
    EXPECT_FALSE(panel.toolTip.empty());
    EXPECT_TRUE(panel.visible);
    // The draft is stored under its original title, not under the file name made from it.
    EXPECT_EQ(defaults.get(draft_key), (json{{"title", "Plan"}, {"text", "step one"}}));
    // A save that fails without any window: the window made for the note goes again.
    app->tearDownWebView(*editor);
    // The store is still broken and the draft still in the panel, so this press repeats the
    // failing keep, now with no window open.
    platform.captureViews[0]->pressKeep();
    settle();
    EXPECT_TRUE(app->editors.empty());
    // A keep while quitting: the quit's sentence, the draft kept.
    app->quitting = true;
    platform.captureViews[0]->pressKeep();
    settle();
    // The save would fail here as well, so the exact sentence matters: it shows that the keep was
    // refused because of the quit.
    EXPECT_EQ(panel.toolTip, capture_while_quitting_message);
    EXPECT_TRUE(defaults.get(draft_key));
}

TEST_F(CaptureDelivery, ThePanelComesFromTheMenuTheBridgeAndTheGlobalKey) {
    // Launching comes first, since the checks below rely on the menu item and the global key being
    // in place.
    app->finishLaunching();
    settle();
    EXPECT_EQ(platform.recordingMenus.accelerator("quickCapture"), "<Control><Alt>n");
    EXPECT_EQ(platform.shortcuts.bound["quickCapture"].accelerators,
              std::vector<std::string>{"<Control><Alt>n"});
    ASSERT_TRUE(platform.recordingMenus.choose("quickCapture"));
    ASSERT_EQ(platform.captureViews.size(), 1u);
    auto& panel = *platform.captureViews[0];
    // The number recorded is the one passed along with the request. The menu has none and gives 0,
    // while the 4242 of the key press below must reach the panel unchanged.
    EXPECT_EQ(panel.presentations, std::vector<std::uint32_t>{0});
    panel.pressClose();
    ASSERT_TRUE(platform.shortcuts.press("quickCapture", 4242));
    EXPECT_EQ(panel.presentations.back(), 4242u);
    panel.pressClose();
    const auto editor = openShown();
    EXPECT_EQ(send(*editor, {{"action", "quickCapture"}})->value, json(true));
    EXPECT_TRUE(panel.visible);
    // The menu, the global key and the bridge have each shown the panel by now, and there is still
    // a single view.
    EXPECT_EQ(platform.captureViews.size(), 1u);
    // Not while quitting.
    panel.pressClose();
    app->quitting = true;
    app->presentQuickCapture();
    EXPECT_FALSE(panel.visible);
}

TEST_F(CaptureDelivery, TheGlobalKeyFollowsTheUsersShortcut) {
    app->finishLaunching();
    // The shortcut is changed after launch, when the default combination is already bound.
    defaults.set(
        "nativeKeyboardShortcuts",
        json::array({{{"id", "quickCapture"}, {"key", "j"}, {"modifiers", {"command", "shift"}}}}));
    // Takes up the stored shortcuts again, so that the change reaches the global key without
    // another launch.
    app->applyKeyboardShortcuts();
    // The command modifier becomes Control, so command, shift and j are bound as
    // <Control><Shift>j. The list has one entry: the default with Alt and n is replaced, not kept
    // beside the new one.
    EXPECT_EQ(platform.shortcuts.bound["quickCapture"].accelerators,
              std::vector<std::string>{"<Control><Shift>j"});
}

} // namespace
} // namespace gwpp
