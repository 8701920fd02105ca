// The page's session actions through the bridge: restore, persist and persistDelta with the
// layout rule and the rollback of a failed save; the restore at launch; moving tabs; the
// support files.

#include "session_fixture.hpp"
#include "shell/session/session_actions.hpp"
#include "shell/session/session_files.hpp"
#include "shell/session/support_files.hpp"

#include <sys/stat.h>

namespace gwpp::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Posts session requests from a window's page and compares three things: the answer, the session
// held in memory, and the files on disk.
class SessionActions : public SessionFixture {
protected:
    // The session comes back as JSON text inside a string, so it is parsed a second time. An
    // answer without a value records a failure and yields a null json, which lets the calling test
    // go on without reading an empty value.
    json restored(EditorContext& editor) {
        auto answer = send(editor, {{"action", "restore"}});
        EXPECT_TRUE(answer->value && answer->value->is_string()) << answer->error.value_or("");
        return answer->value ? json::parse(answer->value->get<std::string>()) : json();
    }
    std::filesystem::file_time_type stamp(const std::string& path) {
        return fs::last_write_time(path);
    }
};

// With nothing persisted yet, the session given at creation is the answer, including keys besides
// docs such as wordWrap.
TEST_F(SessionActions, RestoreBeforeAnyPersistGivesTheCreationSession) {
    const json created = {{"docs", {doc("a", "x", "y")}}, {"wordWrap", true}};
    auto editor = open(created);
    EXPECT_EQ(restored(*editor), created);
}

// Saves reuse the text of windows that did not change; whichever window saves, the file holds
// every window's latest session.
TEST_F(SessionActions, EveryWindowsLatestSessionIsWrittenWhicheverWindowSaves) {
    auto a = open(), b = open(), c = open();
    // Text and original are equal, so the documents start out without unsaved changes.
    const auto base = [](const std::string& id) {
        return json{{"docs", {doc(id, id + " text", id + " text")}}, {"active", id}};
    };
    for (const auto& [editor, id] : {std::pair{a, "a"}, {b, "b"}, {c, "c"}})
        ASSERT_TRUE(persist(*editor, base(id))->value);
    // Compares the stored windows by position with the editors in memory, so the file's order has
    // to follow app->editors. It reads through readStoredSession and not the raw file, because a
    // layout change may be saved outside the session file.
    const auto expectStored = [&](const char* step) {
        const auto stored = session::readStoredSession(store());
        ASSERT_TRUE(stored.session) << step;
        const json& windows = (*stored.session)["windows"];
        ASSERT_EQ(windows.size(), 3u) << step;
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(windows[i]["session"], app->editors[i]->session()) << step << " " << i;
    };
    // A delta names just what changed. The id finds the document, and the keys left out, here name
    // and original, keep the values already held.
    ASSERT_TRUE(
        persist(*b, {{"docs", {{{"id", "b"}, {"text", "b typed"}}}}}, "persistDelta")->value);
    expectStored("a text changed");
    ASSERT_TRUE(
        persist(*c, {{"docs", {{{"id", "c"}, {"name", "renamed"}}}}}, "persistDelta")->value);
    expectStored("a layout change");
    ASSERT_TRUE(
        persist(*a, {{"docs", {{{"id", "a"}, {"text", "a typed"}}}}}, "persistDelta")->value);
    expectStored("another window's text");
    // The full persist replaces the session of c, so the name given by the earlier delta must be
    // gone from both memory and file.
    ASSERT_TRUE(persist(*c, base("c"))->value);
    expectStored("a full persist");
}

TEST_F(SessionActions, PersistDeltaLayoutRule) {
    auto editor = open();
    // Document b has a text that differs from its original, so a value lost while a delta is
    // merged shows up in the checks at the end.
    const json base = {{"docs", {doc("a", "A", "A"), doc("b", "B", "b0")}}, {"active", "a"}};
    ASSERT_TRUE(persist(*editor, base)->value);
    // Names, order and the active tab fit in the small layout file. A changed text, changed sealed
    // cards or a document left out of the list needs the full session file.
    const struct {
        const char* name;
        json sent;
        bool layoutOnly;
    } rows[] = {
        {"names and active only",
         {{"docs", {{{"id", "a"}, {"name", "A2"}}, {{"id", "b"}}}}, {"active", "b"}},
         true},
        {"a text", {{"docs", {{{"id", "a"}, {"text", "A!"}}, {{"id", "b"}}}}}, false},
        {"sealed cards",
         {{"docs", {{{"id", "a"}, {"sealedImageCards", "S"}}, {{"id", "b"}}}}},
         false},
        {"a closed document", {{"docs", {{{"id", "a"}}}}}, false},
    };
    for (const auto& row : rows) {
        // Each row starts again from the full session, because the row before it changed the
        // names, the texts or the set of documents.
        ASSERT_TRUE(persist(*editor, base)->value);
        const auto full = readBytes(store());
        // Removed first, so that a layout file found afterwards can only come from this row's
        // save.
        fs::remove(layout());
        ASSERT_TRUE(persist(*editor, row.sent, "persistDelta")->value) << row.name;
        EXPECT_EQ(fs::exists(layout()), row.layoutOnly) << row.name;
        // The comparison works both ways: a layout save must leave the session file byte for byte
        // as it was, and any other save must change it.
        EXPECT_EQ(readBytes(store()) == full, row.layoutOnly) << row.name;
    }
    // The layout save keeps the page's session complete in memory and after a restart.
    ASSERT_TRUE(persist(*editor, base)->value);
    ASSERT_TRUE(persist(*editor, rows[0].sent, "persistDelta")->value);
    // The delta sent neither text nor original for b, so both have to come from the session
    // already held.
    EXPECT_EQ(editor->session()["docs"][1]["text"], "B");
    // Reading joins the two files: the name A2 comes from the layout, while the original b0 still
    // comes from the full session written before it.
    const auto stored = session::readStoredSession(store());
    EXPECT_EQ((*stored.session)["windows"][0]["session"]["docs"][0]["name"], "A2");
    EXPECT_EQ((*stored.session)["windows"][0]["session"]["docs"][1]["original"], "b0");
}

TEST_F(SessionActions, PersistOfAWaitingTabTakesIt) {
    auto editor = open({{"docs", {doc("a", "A", "A")}}});
    // The waiting tab t belongs to the window, but its page has not listed it yet.
    editor->setPendingTabs({doc("t", "T", "")});
    // Waiting tabs count as present: listing it is no change of the document set.
    ASSERT_TRUE(persist(*editor, {{"docs", {{{"id", "a"}}}}}, "persistDelta")->value);
    EXPECT_EQ(editor->pendingTabs().size(), 1u);
    // While the tab waits, restore adds it to the session and makes it active, although the page
    // has only listed a.
    EXPECT_EQ(restored(*editor)["active"], "t");
    ASSERT_TRUE(
        persist(*editor, {{"docs", {{{"id", "a"}}, {{"id", "t"}}}}}, "persistDelta")->value);
    // Listing t takes it out of the waiting list. The page sent no text for it, so T has to come
    // from the waiting tab itself.
    EXPECT_TRUE(editor->pendingTabs().empty());
    EXPECT_EQ(editor->session()["docs"][1]["text"], "T");
    EXPECT_TRUE(fs::exists(layout()));
}

// A long session is sent as numbered parts under one id, and the persist then names that id and
// the number of parts in place of the session.
TEST_F(SessionActions, ALongSessionTextComesInParts) {
    auto editor = open();
    // The key originalSameAsText spares the page from sending the same text twice; the stored
    // original becomes a copy of the text, "long".
    const std::string text =
        json({{"docs", {{{"id", "a"}, {"text", "long"}, {"originalSameAsText", true}}}}}).dump();
    const auto half = text.size() / 2;
    for (const auto& [index, part] : {std::pair{0, text.substr(0, half)}, {1, text.substr(half)}})
        ASSERT_TRUE(
            send(*editor,
                 {{"action", "putTextPart"}, {"id", "s1"}, {"index", index}, {"text", part}})
                ->value);
    ASSERT_TRUE(
        send(*editor, {{"action", "persistDelta"}, {"sessionParts", {{"id", "s1"}, {"count", 2}}}})
            ->value);
    EXPECT_EQ(editor->session()["docs"][0]["original"], "long");
    // Parts that never came are a refusal, not an empty session.
    EXPECT_EQ(
        send(*editor, {{"action", "persistDelta"}, {"sessionParts", {{"id", "s2"}, {"count", 2}}}})
            ->error,
        "Part of the document’s text went missing on its way. Try again.");
    // The refusal leaves the session as the complete set of parts had made it.
    EXPECT_EQ(editor->session()["docs"][0]["text"], "long");
}

TEST_F(SessionActions, AnEditChangesTheStoredTextAndKeepsOrRenewsItsBase) {
    auto editor = open();
    ASSERT_TRUE(persist(*editor, {{"docs", {doc("a", "one two", "one two")}}})->value);
    // An edit replaces the characters from `from` up to but not including `to`. The length is that
    // of the text before the edit and shows whether both sides start from the same text.
    const auto edit = [](int from, int to, const char* insert, int length) {
        return json{{"from", from}, {"to", to}, {"insert", insert}, {"length", length}};
    };
    // On "one two", 7 characters long, the range 3 to 4 is the space, so the text becomes
    // "one-two". The delta says nothing about the original, which therefore stays "one two".
    ASSERT_TRUE(persist(*editor, {{"docs", {{{"id", "a"}, {"textEdit", edit(3, 4, "-", 7)}}}}},
                        "persistDelta")
                    ->value);
    EXPECT_EQ(editor->session()["docs"][0]["text"], "one-two");
    EXPECT_EQ(editor->session()["docs"][0]["original"], "one two");
    // An edit changes a text, so it needs the full session file and no layout is written.
    EXPECT_FALSE(fs::exists(layout()));
    // An empty range only inserts: at 7 the "!" goes after the last character. The flag then makes
    // the new text, not the one before the edit, the new original.
    ASSERT_TRUE(
        persist(*editor,
                {{"docs",
                  {{{"id", "a"}, {"textEdit", edit(7, 7, "!", 7)}, {"originalSameAsText", true}}}}},
                "persistDelta")
            ->value);
    EXPECT_EQ(editor->session()["docs"][0]["text"], "one-two!");
    EXPECT_EQ(editor->session()["docs"][0]["original"], "one-two!");
    // An edit of a text the native side does not hold changes nothing.
    EXPECT_EQ(persist(*editor, {{"docs", {{{"id", "a"}, {"textEdit", edit(0, 0, "x", 99)}}}}},
                      "persistDelta")
                  ->error,
              session::corrupt_session_message);
    // The stated length 99 does not match the 8 characters held, so the edit is refused before it
    // can change the text in memory or in the file.
    EXPECT_EQ(editor->session()["docs"][0]["text"], "one-two!");
    const auto stored = session::readStoredSession(store());
    EXPECT_EQ((*stored.session)["windows"][0]["session"]["docs"][0]["text"], "one-two!");
    // Saved since, and typed on after the save: the new base is a second edit of the held text.
    ASSERT_TRUE(persist(*editor,
                        {{"docs",
                          {{{"id", "a"},
                            {"textEdit", edit(0, 0, "Q", 8)},
                            {"originalEdit", edit(8, 8, "?", 8)}}}}},
                        "persistDelta")
                    ->value);
    EXPECT_EQ(editor->session()["docs"][0]["text"], "Qone-two!");
    // Both edits start from the held text "one-two!". The original therefore ends as "one-two!?"
    // without the Q; applying its edit after the text's edit would give a wrong base.
    EXPECT_EQ(editor->session()["docs"][0]["original"], "one-two!?");
}

// A refused persist must leave the session equal to base, so the rows can follow one another
// without a reset.
TEST_F(SessionActions, BadPersistsChangeNothing) {
    auto editor = open();
    const json base = {{"docs", {doc("a", "A", "A")}}};
    ASSERT_TRUE(persist(*editor, base)->value);
    const struct {
        const char* name;
        json request;
    } rows[] = {
        {"no session", {{"action", "persistDelta"}}},
        {"not json", {{"action", "persist"}, {"session", "{oops"}}},
        {"no docs", {{"action", "persist"}, {"session", "{}"}}},
        {"unknown doc without text",
         {{"action", "persistDelta"}, {"session", R"({"docs":[{"id":"n"}]})"}}},
        {"twice the same id",
         {{"action", "persistDelta"}, {"session", R"({"docs":[{"id":"a"},{"id":"a"}]})"}}},
    };
    for (const auto& row : rows) {
        auto answer = send(*editor, row.request);
        EXPECT_EQ(answer->error.value_or(""), session::corrupt_session_message) << row.name;
        EXPECT_EQ(editor->session(), base) << row.name;
    }
}

// The new session is in place before the save is known to have worked, so a failed save has to put
// back everything that went with it: session, version, waiting tabs, title and generation.
TEST_F(SessionActions, FailedSaveRollsBackSessionAndWaitingTabs) {
    auto editor = open();
    // Sends a session together with the page's name for it, so the test can see which version the
    // window holds.
    const auto persistNamed = [&](const json& session, const char* version) {
        return send(
            *editor,
            {{"action", "persist"}, {"session", session.dump()}, {"sessionVersion", version}});
    };
    ASSERT_TRUE(persistNamed({{"docs", {doc("a", "A", "A")}}, {"active", "a"}}, "p-1")->value);
    EXPECT_EQ(editor->sessionVersion(), "p-1");
    editor->setPendingTabs({doc("t", "T", "")});
    // Taken after the waiting tab was set and before the store breaks, so these are the values
    // that must come back.
    const json before = editor->session();
    const auto title = windowOf(*editor).title();
    const auto generation = app->recoveryGeneration;
    breakStore();
    // If this save worked, it would take the waiting tab, change the active document and replace
    // the version, so each of the checks below has something to detect.
    auto answer =
        persistNamed({{"docs", {doc("a", "A", "A"), doc("t", "T", "")}}, {"active", "t"}}, "p-2");
    ASSERT_TRUE(answer->error);
    EXPECT_NE(answer->error->find("could not be saved"), std::string::npos) << *answer->error;
    EXPECT_EQ(editor->session(), before);
    EXPECT_EQ(editor->sessionVersion(), "p-1");
    EXPECT_EQ(editor->pendingTabs().size(), 1u);
    EXPECT_EQ(windowOf(*editor).title(), title);
    EXPECT_EQ(app->recoveryGeneration, generation);
}

TEST_F(SessionActions, PersistUpdatesTheTitleAndTwoPersistsLandInOrder) {
    auto editor = open();
    // Both requests are posted before the queue runs. They must be handled in the order sent, or
    // the older text "1" would end up in the file.
    auto first = webOf(*editor).post(
        {{"action", "persist"},
         {"session", json{{"docs", {doc("a", "1", "1")}}, {"active", "a"}}.dump()}});
    auto second = webOf(*editor).post(
        {{"action", "persist"},
         {"session", json{{"docs", {doc("a", "2", "2")}}, {"active", "a"}}.dump()}});
    settle();
    EXPECT_TRUE(first->value && second->value);
    EXPECT_EQ(readJSON(store())["windows"][0]["session"]["docs"][0]["text"], "2");
    EXPECT_EQ(windowOf(*editor).title(), "Glyphwick++ Window 1 \u2014 a.txt");
}

TEST(SessionHistory, SelectsTheDocumentsToSnapshot) {
    // Only a and d can be kept in the history: b asks to be skipped, c holds a locked file whose
    // first line is recognised even after leading spaces, and the fourth entry has no id.
    const json session = {
        {"docs",
         {doc("a", "x", "x"),
          {{"id", "b"}, {"text", "y"}, {"skipHistory", true}},
          {{"id", "c"}, {"text", "  -----BEGIN GLYPHWICK++ VAVODU+4 LOCKED FILE-----\n"}},
          {{"text", "no id"}},
          doc("d", "z", "z")}}};
    const auto ids = [](const std::vector<json>& entries) {
        std::vector<std::string> out;
        for (const auto& entry : entries)
            out.push_back(entry["id"]);
        return out;
    };
    const json none = json::object();
    EXPECT_EQ(ids(historyEntries(session, none, false)), (std::vector<std::string>{"a", "d"}));
    // With true as the last argument just the documents named as changed are taken, so no names
    // means no entries.
    EXPECT_TRUE(historyEntries(session, none, true).empty());
    // Being named does not lift the exclusions: c is locked and b is skipped, so only d remains,
    // and a is left out because it is not named.
    const json named = {{"changedDocumentIds", {"d", "c", "b"}}};
    EXPECT_EQ(ids(historyEntries(session, named, true)), std::vector<std::string>{"d"});
}

class LaunchRestore : public SessionActions {
protected:
    // The file has to be written before finishLaunching(), which reads it. Running the queue
    // afterwards lets the restored windows settle before the checks.
    void launchWith(const json& stored) {
        writeBytes(store(), stored.dump());
        app->finishLaunching();
        settle();
    }
    EditorContext& editor(const std::string& id) {
        for (auto& editor : app->editors)
            if (editor->id == id) return *editor;
        throw std::runtime_error("no window " + id);
    }
    // Builds one stored window without documents. Passing null for visible leaves the key out,
    // which differs from storing false.
    json win(const std::string& id, json visible = true) {
        json entry = {{"id", id}, {"session", {{"docs", json::array()}}}};
        if (!visible.is_null()) entry["visible"] = visible;
        return entry;
    }
};

TEST_F(LaunchRestore, VisibilityAndActiveWindowTable) {
    // The active window is preferred and shown even if it was stored as hidden. If the name
    // matches no window, the last visible one is taken, B in the third row. A value other than a
    // boolean counts as visible. If all are hidden, the first is preferred and shown, so that the
    // app never starts without a window on screen.
    const struct {
        const char* name;
        json stored;
        std::string preferred;
        std::vector<std::string> revealed;
    } rows[] = {
        {"A active, B hidden",
         {{"activeWindow", "A"}, {"windows", {win("A"), win("B", false)}}},
         "A",
         {"A"}},
        {"B hidden but active",
         {{"activeWindow", "B"}, {"windows", {win("A"), win("B", false)}}},
         "B",
         {"A", "B"}},
        {"active names none",
         {{"activeWindow", "Z"}, {"windows", {win("A"), win("B"), win("C", false)}}},
         "B",
         {"A", "B"}},
        {"visible not a boolean", {{"windows", {win("A", false), win("B", "yes")}}}, "B", {"B"}},
        {"all hidden", {{"windows", {win("A", false), win("B", false)}}}, "A", {"A"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row launches a new app on the same store, since an app restores its windows at
        // launch.
        app = std::make_shared<App>(platform, defaults, store());
        launchWith(row.stored);
        EXPECT_EQ(app->preferredEditor->id, row.preferred);
        std::vector<std::string> revealed;
        // The pages have not loaded at this point, so a window that is to be shown is recognised
        // by its pending reveal.
        for (const auto& editor : app->editors)
            if (editor->pendingReveal) revealed.push_back(editor->id);
        EXPECT_EQ(revealed, row.revealed);
        EXPECT_TRUE(app->preferredEditor->pendingKeyFocus);
    }
}

// The entry without an id stands between the two A entries, so skipping it must not end the
// reading of the list. The value k tells the duplicates apart: 1 has to win.
TEST_F(LaunchRestore, DuplicatesFirstWinsAndEntriesWithoutIdAreSkipped) {
    json first = win("A");
    first["session"]["k"] = 1;
    json second = win("A");
    second["session"]["k"] = 2;
    launchWith({{"generation", "G"}, {"windows", {first, {{"session", json::object()}}, second}}});
    ASSERT_EQ(app->editors.size(), 1u);
    EXPECT_EQ(app->editors[0]->session()["k"], 1);
    EXPECT_EQ(app->recoveryGeneration, "G");
    // The entry without an id was reported once and the file kept aside.
    platform.queue.runPending();
    EXPECT_EQ(platform.scriptedAlerts.shown.size(), 1u);
}

TEST_F(LaunchRestore, NoFileOpensOneEmptyWindowWithoutAGeneration) {
    // The file arrives before any window exists. It has to be kept until the launch has made one
    // and then wait in that window.
    app->openFiles({"/early.txt"});
    app->finishLaunching();
    settle();
    ASSERT_EQ(app->editors.size(), 1u);
    EXPECT_EQ(app->editors[0]->session(), (json{{"docs", json::array()}}));
    // No stored session means no generation to carry on, and it is no reason for a message either.
    EXPECT_FALSE(app->recoveryGeneration);
    EXPECT_EQ(app->editors[0]->pendingFiles, std::vector<std::string>{"/early.txt"});
    EXPECT_TRUE(platform.scriptedAlerts.shown.empty());
}

TEST_F(LaunchRestore, ASingleWindowSessionOpensAsOneWindow) {
    // The stored object has its docs at the top and no windows list; it is taken as the session of
    // one window.
    launchWith({{"docs", {doc("a", "t", "t")}}, {"active", "a"}});
    ASSERT_EQ(app->editors.size(), 1u);
    EXPECT_EQ(app->editors[0]->session()["docs"][0]["id"], "a");
}

TEST_F(LaunchRestore, GarbageStartsEmptySaysSoOnceAndKeepsTheFile) {
    // The text breaks off in the middle of a value, so it cannot be parsed at all.
    writeBytes(store(), "{\"windows\": [tru");
    app->finishLaunching();
    settle();
    ASSERT_EQ(app->editors.size(), 1u);
    ASSERT_EQ(platform.scriptedAlerts.shown.size(), 1u);
    EXPECT_NE(platform.scriptedAlerts.shown[0].message.find("kept as"), std::string::npos);
    // The next save cannot overwrite the old session: it was moved aside first.
    ASSERT_TRUE(persist(*app->editors[0], {{"docs", json::array()}})->value);
    int kept = 0;
    // The name after the prefix is not fixed, so the folder is searched. Exactly one kept file
    // with the old bytes is expected, which also shows that the save above did not move another
    // one aside.
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().filename().string().starts_with("session.json.unreadable-")) {
            ++kept;
            EXPECT_EQ(readBytes(entry.path().string()), "{\"windows\": [tru");
        }
    EXPECT_EQ(kept, 1);
}

TEST_F(LaunchRestore, RecentListsFromSessionsPreferredFirstNoRepeatsAtMostForty) {
    // A alone has 45 files, more than a list may hold, and B repeats one of them.
    json many = json::array();
    for (int i = 0; i < 45; ++i)
        many.push_back("/f" + std::to_string(i));
    json a = win("A");
    a["session"]["recentFiles"] = many;
    json b = win("B");
    b["session"]["recentFiles"] = {"/b", "/f3"};
    b["session"]["recentFolders"] = {"/dir", 3};
    defaults.set("recentFolders", json::array({"/kept"}));
    launchWith({{"activeWindow", "B"}, {"windows", {a, b}}});
    const json files = *defaults.get("recentFiles");
    // The preferred window B comes first with /b and /f3. Then A's files follow from /f0 without
    // /f3, so the remaining 38 places end at /f38.
    ASSERT_EQ(files.size(), 40u);
    EXPECT_EQ(files[0], "/b");
    EXPECT_EQ(files[1], "/f3");
    EXPECT_EQ(files[2], "/f0");
    // A list already in the defaults is not replaced, so the folders stored with B's session are
    // not used.
    EXPECT_EQ(*defaults.get("recentFolders"), json::array({"/kept"}));
}

// A move involves two windows: the source gives up a tab, which then waits in the target until
// that page takes it. Each test starts with s1 and s2 in the source and t1 in the target.
class TabMoves : public SessionActions {
protected:
    void SetUp() override {
        source = open();
        target = open();
        ASSERT_TRUE(
            persist(*source, {{"docs", {doc("s1", "one", "one"), movable()}}, {"wordWrap", false}})
                ->value);
        ASSERT_TRUE(persist(*target, {{"docs", {doc("t1", "t", "t")}}})->value);
    }
    // Its text and original differ and it has a path, so a move that dropped any of these would
    // show when the documents are compared.
    static json movable() {
        json d = doc("s2", "two", "two0");
        d["path"] = "/files/two.txt";
        return d;
    }
    // The page sends its session as it is after the tab has left, so by default s2 is not in it. A
    // null pageSession selects that default, and an empty targetWindow leaves the key out, which
    // asks for a new window.
    std::shared_ptr<headless::PageAnswer> move(json document, const std::string& targetWindow,
                                               json pageSession = json()) {
        if (pageSession.is_null())
            pageSession = {{"docs", {doc("s1", "one", "one")}}, {"wordWrap", false}};
        json request = {{"action", "moveTabToWindow"},
                        {"document", std::move(document)},
                        {"session", pageSession.dump()}};
        if (!targetWindow.empty()) request["targetWindow"] = targetWindow;
        return send(*source, request);
    }
    std::shared_ptr<EditorContext> source, target;
};

TEST_F(TabMoves, IntoAnExistingWindowTheTabWaitsUntilTaken) {
    // The page may have received scripts before, so the test compares with their number to find
    // exactly one new event.
    const auto events = webOf(*target).scripts.size();
    ASSERT_TRUE(move(movable(), target->id)->value);
    EXPECT_EQ(session::documentIds(source->session()), std::vector<std::string>{"s1"});
    // The target's page has not taken the tab yet, but a restore at this moment must already list
    // it as active, or a reload would lose it.
    const json listed = restored(*target);
    EXPECT_EQ(session::documentIds(listed), (std::vector<std::string>{"t1", "s2"}));
    EXPECT_EQ(listed["active"], "s2");
    EXPECT_EQ(send(*target, {{"action", "transferredTabs"}})->value, json::array({movable()}));
    ASSERT_EQ(webOf(*target).scripts.size(), events + 1);
    EXPECT_EQ(webOf(*target).scripts.back(), "window.dispatchEvent(new Event('tabs-transferred'))");
    const json file = readJSON(store());
    // The window that receives the tab becomes the active one, so a launch from this file would
    // prefer it.
    EXPECT_EQ(file["activeWindow"], target->id);
    ASSERT_TRUE(
        persist(*target, {{"docs", {{{"id", "t1"}}, {{"id", "s2"}}}}}, "persistDelta")->value);
    EXPECT_TRUE(target->pendingTabs().empty());
    // Moving it again from the source fails: it is no longer there.
    EXPECT_EQ(move(movable(), target->id)->error.value_or(""), tab_not_in_source_message);
}

TEST_F(TabMoves, EditorWindowsListsTheOthersHiddenOnesIncluded) {
    // This window was never shown and must be listed all the same, because a tab can be moved
    // there.
    const auto hidden = open();
    windowOf(*target).setTitle("Target");
    const auto listed = send(*source, {{"action", "editorWindows"}})->value;
    EXPECT_EQ(listed, (json{{{"id", target->id}, {"title", "Target"}},
                            {{"id", hidden->id}, {"title", windowOf(*hidden).title()}}}));
    // Without a web view a window has no page to receive a tab, so it leaves the list although its
    // editor still exists.
    app->tearDownWebView(*target);
    app->tearDownWebView(*hidden);
    EXPECT_EQ(send(*source, {{"action", "editorWindows"}})->value, json::array());
}

TEST_F(TabMoves, OutIntoANewWindowWithTheWordWrapSetting) {
    ASSERT_TRUE(move(movable(), "")->value);
    ASSERT_EQ(app->editors.size(), 3u);
    const auto& created = *app->editors.back();
    // The new window holds the moved tab, makes it active and takes wordWrap over from the source;
    // s1 stays behind.
    EXPECT_EQ(created.session(),
              (json{{"docs", {movable()}}, {"active", "s2"}, {"wordWrap", false}}));
    EXPECT_EQ(created.id.size(), 36u);
    EXPECT_TRUE(created.pendingKeyFocus);
    // The tab is part of the session the new window was created with, so its page needs no event
    // to fetch it.
    for (const auto& script : webOf(created).scripts)
        EXPECT_EQ(script.find("tabs-transferred"), std::string::npos);
}

TEST_F(TabMoves, RefusedMovesLeaveEveryWindowAsItWas) {
    // This copy stays unchanged and is moved successfully at the end, which shows that the
    // refusals before it did no damage.
    json samePath = movable();
    json pathClash = doc("t9", "x", "x");
    pathClash["path"] = "/files/t.txt";
    json withPath = target->session();
    // Set directly in the target, so that pathClash meets a document with the same path but
    // another id.
    withPath["docs"][0]["path"] = "/files/t.txt";
    target->setSession(std::move(withPath));
    json noName = movable();
    noName.erase("name");
    const struct {
        const char* name;
        json document;
        std::string target;
        json pageSession;
        std::string error;
    } rows[] = {
        {"no name", noName, "", json(), session::corrupt_session_message},
        {"not an object", json("s2"), "", json(), session::corrupt_session_message},
        {"not in the source", doc("zz", "", ""), "", json(), tab_not_in_source_message},
        {"page still has it", movable(), "", json{{"docs", {movable()}}},
         session::corrupt_session_message},
        {"its own window", movable(), "SELF", json(), window_unavailable_message},
        {"no such window", movable(), "NOPE", json(), window_unavailable_message},
        {"same id in target", doc("t1", "", ""), "T", json(), tab_not_in_source_message},
        {"same path in target", pathClash, "T", json(), tab_not_in_source_message},
    };
    const json sourceBefore = source->session(), targetBefore = target->session();
    for (const auto& row : rows) {
        // Window ids exist only once the windows are open, so the table uses SELF and T and they
        // are replaced here.
        const std::string named = row.target == "SELF" ? source->id
                                  : row.target == "T"  ? target->id
                                                       : row.target;
        EXPECT_EQ(move(row.document, named, row.pageSession)->error.value_or(""), row.error)
            << row.name;
        EXPECT_EQ(source->session(), sourceBefore) << row.name;
        EXPECT_EQ(target->session(), targetBefore) << row.name;
        EXPECT_TRUE(target->pendingTabs().empty()) << row.name;
        EXPECT_EQ(app->editors.size(), 2u) << row.name;
    }
    // A tab the target already holds, by id or by path.
    json more = source->session();
    // With both documents in the source the first check passes, and the move gets as far as the
    // comparison with the target, by id for t1 and by path for the other.
    more["docs"].push_back(doc("t1", "", ""));
    more["docs"].push_back(pathClash);
    source->setSession(std::move(more));
    EXPECT_EQ(move(doc("t1", "", ""), target->id)->error.value_or(""),
              already_open_in_window_message);
    EXPECT_EQ(move(pathClash, target->id)->error.value_or(""), already_open_in_window_message);
    EXPECT_EQ(move(samePath, target->id)->value, json(true));
}

TEST_F(TabMoves, FailedSaveRemovesTheNewWindowAndRestoresBoth) {
    const json sourceBefore = source->session();
    breakStore();
    // The new window is made before the save, so a failed save has to remove it again, both from
    // the app's editors and from the platform's windows.
    EXPECT_TRUE(move(movable(), "")->error);
    EXPECT_EQ(app->editors.size(), 2u);
    EXPECT_EQ(platform.windows.size(), 2u);
    EXPECT_EQ(source->session(), sourceBefore);
    EXPECT_TRUE(move(movable(), target->id)->error);
    // For an existing window the waiting tab must be withdrawn, otherwise the document would be in
    // two windows.
    EXPECT_TRUE(target->pendingTabs().empty());
    EXPECT_EQ(source->session(), sourceBefore);
}

TEST_F(TabMoves, OpenWorkspaceWindow) {
    auto answer = send(
        *source, {{"action", "openWorkspaceWindow"},
                  {"session", R"({"docs":[{"id":"w","text":"t","originalSameAsText":true}]})"}});
    ASSERT_TRUE(answer->value);
    ASSERT_EQ(app->editors.size(), 3u);
    // The session is kept as it was sent: the flag stays, where a persist would turn it into an
    // original.
    EXPECT_EQ(app->editors.back()->session()["docs"][0]["originalSameAsText"], true);
    EXPECT_EQ(readJSON(store())["activeWindow"], app->editors.back()->id);
    // The first is valid JSON but has no docs, the second is no JSON. Neither may leave a window
    // behind.
    for (const char* bad : {R"({"active":"a"})", "not json"}) {
        EXPECT_EQ(send(*source, {{"action", "openWorkspaceWindow"}, {"session", bad}})
                      ->error.value_or(""),
                  session::corrupt_session_message);
        EXPECT_EQ(app->editors.size(), 3u);
    }
    breakStore();
    EXPECT_TRUE(
        send(*source, {{"action", "openWorkspaceWindow"}, {"session", R"({"docs":[]})"}})->error);
    // As with a moved tab, the window made for a save that failed is removed again.
    EXPECT_EQ(app->editors.size(), 3u);
}

class SupportFiles : public SessionActions {
protected:
    // Opens a window on the first call and keeps it for the following ones, so a test can make
    // requests without any setup.
    std::shared_ptr<headless::PageAnswer> call(json request) {
        if (!editor) editor = open();
        return send(*editor, std::move(request));
    }
    std::shared_ptr<EditorContext> editor;
};

TEST_F(SupportFiles, LimitsCountUTF8BytesInclusive) {
    const auto seal = folder.file("vault-shield.seal");
    // The limit is 65,536 bytes and this seal has exactly that many, so it must be accepted.
    ASSERT_EQ(call({{"action", "saveVaultSeal"}, {"seal", std::string(65'536, 'a')}})->value,
              json(true));
    EXPECT_EQ(readBytes(seal).size(), 65'536u);
    struct stat info {};
    ::stat(seal.c_str(), &info);
    // Only the owner may read or write the seal; group and others have no rights.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Each of these characters takes three bytes in UTF-8: 21,846 * 3 = 65,538, two over the
    // limit, although the number of characters is far below it.
    std::string wide;
    for (int i = 0; i < 21'846; ++i)
        wide += "\u20ac";
    for (const std::string& tooLong : {std::string(65'537, 'a'), wide})
        EXPECT_EQ(call({{"action", "saveVaultSeal"}, {"seal", tooLong}})->error.value_or(""),
                  invalid_seal_message);
    // The refused seals must not have touched the file, which still has the size of the accepted
    // one.
    EXPECT_EQ(readBytes(seal).size(), 65'536u);
    EXPECT_EQ(call({{"action", "saveVaultSeal"}, {"seal", 5}})->error.value_or(""),
              invalid_seal_message);
    // An empty seal is a value to store and comes back as an empty string; it does not remove the
    // file or read as null.
    ASSERT_EQ(call({{"action", "saveVaultSeal"}, {"seal", ""}})->value, json(true));
    EXPECT_EQ(call({{"action", "loadVaultSeal"}})->value, json(""));
}

TEST_F(SupportFiles, PersonalKeyRemovedOnlyForAnAbsentOrNullSeal) {
    const auto vault = folder.file("vault-personal-key.seal");
    EXPECT_EQ(call({{"action", "loadPersonalKeyVault"}})->value, json(nullptr));
    ASSERT_EQ(call({{"action", "savePersonalKeyVault"}, {"seal", "KEY"}})->value, json(true));
    // A seal of the wrong type is refused and must not be taken for an absent one, which would
    // delete the key.
    EXPECT_EQ(call({{"action", "savePersonalKeyVault"}, {"seal", {{"x", 1}}}})->error.value_or(""),
              invalid_seal_message);
    EXPECT_EQ(call({{"action", "loadPersonalKeyVault"}})->value, json("KEY"));
    ASSERT_EQ(call({{"action", "savePersonalKeyVault"}, {"seal", nullptr}})->value, json(true));
    EXPECT_FALSE(fs::exists(vault));
    // The file is already gone here, so removing it once more has to succeed too.
    EXPECT_EQ(call({{"action", "savePersonalKeyVault"}})->value, json(true));
}

TEST_F(SupportFiles, OddFilesLoadAsNull) {
    // These bytes are not valid UTF-8, so they cannot be passed on as a JSON string; the page gets
    // null and no error.
    writeBytes(folder.file("vault-shield.seal"), "\xff\xfe bad");
    EXPECT_EQ(call({{"action", "loadVaultSeal"}})->value, json(nullptr));
    // The limit holds for reading as well: a file one byte over it loads as null.
    writeBytes(folder.file("vault-shield.seal"), std::string(65'537, 'a'));
    EXPECT_EQ(call({{"action", "loadVaultSeal"}})->value, json(nullptr));
    breakStore();
    // Loading treats an odd file as no seal, but a save that cannot be written must be reported as
    // an error.
    EXPECT_TRUE(call({{"action", "saveVaultSeal"}, {"seal", "x"}})->error);
}

} // namespace
} // namespace gwpp::testing
