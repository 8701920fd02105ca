// The shortcut overrides, the accelerators they give, capture and the shortcut actions.

#include "app_fixture.hpp"
#include "bridge/shortcut_actions.hpp"
#include "shell/menus/shortcuts.hpp"

#include <map>

namespace gwpp::testing {
namespace {

using nlohmann::json;

// The key and the modifiers are raw JSON, so a row can pass a wrongly typed value such as the
// number 7. A braced list like {"command"} becomes a JSON array of strings.
json entry(const char* id, json key, json modifiers) {
    return {{"id", id}, {"key", std::move(key)}, {"modifiers", std::move(modifiers)}};
}

// Filtering works entry by entry: a bad entry is left out and the good ones around it stay, as
// where "open" with the modifier "cmd" goes and "close" remains. Input that is not a list gives an
// empty result rather than an error.
TEST(ParseShortcut, KeepsOnlyUsableEntriesFirstPerId) {
    struct Row {
        const char* name;
        json entries;
        std::vector<std::string> keptIds;
    };
    // The key must be empty or a single Unicode scalar, counted after decoding and not in bytes:
    // U+1F600 takes four UTF-8 bytes and is kept, while "e" followed by U+0301 is two scalars and
    // is dropped. An empty key is a valid entry that takes the shortcut away. Command with Q is
    // refused in either case and with further modifiers, but control with Q is not.
    const std::vector<Row> rows = {
        {"exit cannot be rebound", json::array({entry("exit", "x", {"command"})}), {}},
        {"command-Q is Quit's", json::array({entry("find", "q", {"command", "shift"})}), {}},
        {"command with a capital Q too", json::array({entry("find", "Q", {"command"})}), {}},
        {"control-Q is free", json::array({entry("find", "q", {"control"})}), {"find"}},
        {"an empty key removes", json::array({entry("save", "", json::array())}), {"save"}},
        {"the first of two wins",
         json::array({entry("new", "m", {"command"}), entry("new", "k", {"command"})}),
         {"new"}},
        {"an unknown modifier drops the entry",
         json::array({entry("open", "o", {"cmd"}), entry("close", "w", {"option"})}),
         {"close"}},
        {"a letter with a combining mark is two",
         json::array({entry("find", "e\u0301", json::array())}),
         {}},
        {"one scalar beyond the BMP",
         json::array({entry("find", "\U0001F600", json::array())}),
         {"find"}},
        {"two letters", json::array({entry("find", "ab", {"command"})}), {}},
        {"an unknown id", json::array({entry("print", "p", {"command"})}), {}},
        {"a key that is no string", json::array({entry("find", 7, {"command"})}), {}},
        {"modifiers that are no list", json::array({entry("find", "f", "command")}), {}},
        {"no modifiers at all", json::array({json{{"id", "find"}, {"key", "f"}}}), {}},
        {"an entry that is no object", json::array({"find"}), {}},
        {"not a list", json::object(), {}},
    };
    for (const auto& row : rows) {
        const auto kept = parseShortcut(row.entries);
        std::vector<std::string> ids;
        for (const auto& item : kept)
            ids.push_back(item["id"]);
        // Comparing whole vectors checks the number and the order of the kept entries along with
        // their ids.
        EXPECT_EQ(ids, row.keptIds) << row.name << ": " << row.entries.dump();
        // Kept entries are the page's own, unchanged.
        for (const auto& item : kept)
            EXPECT_NE(std::find(row.entries.begin(), row.entries.end(), item), row.entries.end())
                << row.name;
    }
}

// Turns stored entries into one accelerator text per menu action, with "" meaning none. A row
// names just the actions it is about; the size check covers the presence of the others.
TEST(ShortcutAccelerators, OverridesBuiltInsConflictsAndCapture) {
    struct Row {
        const char* name;
        json stored;
        bool capturing;
        std::map<std::string, std::string> expected; // action -> accelerator
    };
    // Stored modifiers are renamed on the way: command gives <Control>, option gives <Alt> and
    // control gives <Super>. When two items want the same key, the earlier item in the menu table
    // keeps it. So "find" set to command-N ends up empty because "new" holds <Control>n, while
    // "new" set to command-F takes <Control>f and leaves "find" with nothing.
    const std::vector<Row> rows = {
        {"built in",
         json(),
         false,
         {{"quit", "<Control>q"},
          {"saveAs", "<Control><Shift>s"},
          {"quickCapture", "<Control><Alt>n"},
          {"selectAll", "<Control>a"}}},
        {"control is Super, command is Control",
         json::array({entry("find", "q", {"control"})}),
         false,
         {{"find", "<Super>q"}, {"quit", "<Control>q"}}},
        {"an empty key leaves none",
         json::array({entry("save", "", json::array())}),
         false,
         {{"save", ""}, {"saveAs", "<Control><Shift>s"}}},
        {"a capital letter takes Shift",
         json::array({entry("open", "O", {"command", "option"})}),
         false,
         {{"open", "<Control><Alt><Shift>o"}}},
        {"a later item loses a taken key",
         json::array({entry("find", "n", {"command"})}),
         false,
         {{"new", "<Control>n"}, {"find", ""}}},
        {"an earlier item takes it from a later one",
         json::array({entry("new", "f", {"command"})}),
         false,
         {{"new", "<Control>f"}, {"find", ""}}},
        {"rebinding Quit is ignored",
         json::array({entry("exit", "x", {"command"})}),
         false,
         {{"quit", "<Control>q"}, {"cut", "<Control>x"}}},
        {"stored junk counts as none", json("junk"), false, {{"new", "<Control>n"}}},
        {"capture clears every one, Quit too",
         json::array({entry("find", "q", {"control"})}),
         true,
         {{"quit", ""}, {"find", ""}, {"new", ""}, {"paste", ""}}},
    };
    for (const auto& row : rows) {
        std::map<std::string, std::string> got;
        // The map merges repeated actions, so its size counts distinct ones.
        for (const auto& [action, text] : shortcutAccelerators(row.stored, row.capturing))
            got[std::string(action)] = text;
        // This has to come before the lookups below: got[action] inserts an empty string for an
        // absent action, which would then pass in the rows that expect "". Items without a key
        // still count, as they are listed with an empty text.
        EXPECT_EQ(got.size(), std::size(shortcut_items)) << row.name;
        for (const auto& [action, text] : row.expected)
            EXPECT_EQ(got[action], text) << row.name << ": " << action;
    }
}

// Two shown editors let a test move the key window between them and see what a request from one
// does to the other. Accelerators are read from the recording menus, so the tests see what was
// applied to the menus and not just what was computed.
class ShortcutActions : public AppFixture {
protected:
    ShortcutActions() {
        app->finishLaunching();
        first = openShown();
        second = openShown();
    }
    // The answer is read right after the post, without running any queue in between.
    std::shared_ptr<headless::PageAnswer> send(EditorContext& from, json keys) {
        return webOf(from).post(std::move(keys));
    }
    std::string accel(const char* action) { return platform.recordingMenus.accelerator(action); }

    std::shared_ptr<EditorContext> first, second;
};

// Capture belongs to a window, but the menus are shared, so they are empty just while the key
// window is one that captures. Moving to the second window brings the keys back without ending the
// first window's capture, which is why returning to the first clears them again.
TEST_F(ShortcutActions, CaptureFollowsTheKeyWindowAndEndsWithItsPage) {
    app->focusEditor(*first);
    EXPECT_TRUE(send(*first, {{"action", "captureKeyboardShortcut"}, {"active", true}})->value);
    EXPECT_EQ(accel("new"), "");
    EXPECT_EQ(accel("quit"), "");
    app->focusEditor(*second);
    EXPECT_EQ(accel("new"), "<Control>n") << "another window is key";
    app->focusEditor(*first);
    EXPECT_EQ(accel("new"), "") << "the capturing window is key again";

    // The page reloads mid-recording: the new page is not recording.
    webOf(*first).finishLoading();
    // The keys return without a change of focus: finishing the load both drops the window's id
    // from the capturing set and applies the accelerators again.
    EXPECT_EQ(accel("new"), "<Control>n");
    EXPECT_EQ(accel("quit"), "<Control>q");
    EXPECT_FALSE(app->shortcutCaptureWindows.contains(first->id));
}

// A page may repeat its start request, and one stop must still end the capture. With a counter,
// true, true, false would leave 1 and the menus would stay empty; with a set of window ids the
// second start changes nothing.
TEST_F(ShortcutActions, CaptureRequestsCountAsASetAndHidingEndsThem) {
    app->focusEditor(*first);
    for (const bool active : {true, true, false})
        send(*first, {{"action", "captureKeyboardShortcut"}, {"active", active}});
    EXPECT_FALSE(app->shortcutCaptureWindows.contains(first->id));
    EXPECT_EQ(accel("save"), "<Control>s");

    send(*first, {{"action", "captureKeyboardShortcut"}, {"active", true}});
    EXPECT_EQ(accel("save"), "");
    // The page sends no stop request here, so closing the window has to end the capture by itself,
    // or the menus would stay without keys.
    windowOf(*first).userCloses();
    EXPECT_FALSE(app->shortcutCaptureWindows.contains(first->id));
    EXPECT_EQ(accel("save"), "<Control>s");

    // The flag must be a JSON boolean. A string is refused with an error, and the window is not
    // added to the set.
    const auto refused = send(*second, {{"action", "captureKeyboardShortcut"}, {"active", "yes"}});
    EXPECT_EQ(refused->error, invalid_capture_message);
    EXPECT_FALSE(app->shortcutCaptureWindows.contains(second->id));
}

// The request carries two separate settings: "overrides" is the page's own text, stored as it came
// and handed back parsed, while "bindings" are the entries that drive the menus. Neither is
// derived from the other.
TEST_F(ShortcutActions, SavedSettingsAreStoredAppliedAndBroadcast) {
    EXPECT_EQ(send(*first, {{"action", "getKeyboardShortcuts"}})->value, json("{}"));
    // Of these three just the first is usable: "exit" cannot be rebound and "cmd" is no known
    // modifier. The unusable ones are dropped silently, so the request still answers true.
    const json bindings =
        json::array({entry("find", "q", {"control"}), entry("exit", "x", {"command"}),
                     entry("copy", "c", {"cmd"})});
    // Cleared so that the exact comparison below sees just the scripts this save sends to the
    // other window.
    webOf(*second).scripts.clear();
    const auto saved = send(*first, {{"action", "saveKeyboardShortcuts"},
                                     {"overrides", R"({"find":"Super+Q"})"},
                                     {"bindings", bindings}});
    EXPECT_EQ(saved->value, json(true));
    EXPECT_EQ(defaults.values["keyboardShortcutOverrides"], R"({"find":"Super+Q"})");
    EXPECT_EQ(defaults.values["nativeKeyboardShortcuts"],
              json::array({entry("find", "q", {"control"})}));
    EXPECT_EQ(accel("find"), "<Super>q");
    EXPECT_EQ(accel("quit"), "<Control>q");
    EXPECT_EQ(
        webOf(*second).scripts,
        std::vector<std::string>{"window.dispatchEvent(new Event('keyboard-shortcuts-changed'))"});
    // Asked from the second window, which shows that the settings are shared and not kept per
    // editor.
    EXPECT_EQ(send(*second, {{"action", "getKeyboardShortcuts"}})->value,
              json(R"({"find":"Super+Q"})"));

    // Empty settings give every item its built-in key back.
    send(*first,
         {{"action", "saveKeyboardShortcuts"}, {"overrides", "{}"}, {"bindings", json::array()}});
    EXPECT_EQ(accel("find"), "<Control>f");
}

// Both parts are checked before anything is written, so a refused request leaves the stored
// overrides as they were. Text that cannot be parsed has its own message; wrong types, sizes and
// counts share the other one.
TEST_F(ShortcutActions, RefusedSettingsStoreNothing) {
    const std::string limit(32'757, ' ');
    // The frame {"a":""} takes 8 bytes and the trailing spaces 3, so 32,757 + 8 + 3 = 32,768. The
    // trailing spaces add nothing to the parsed value but count towards the limit, which applies
    // to the raw text.
    const std::string exact = "{\"a\":\"" + limit + "\"}   ";
    ASSERT_EQ(exact.size(), 32'768u);
    // One entry too many, yet far below the byte limit when dumped, so this row can fail just on
    // the number of entries.
    json many = json::object();
    for (int i = 0; i < 129; ++i)
        many["k" + std::to_string(i)] = i;
    struct Row {
        const char* name;
        json keys;
        std::string error; // empty: accepted
    };
    // A binding that is no object refuses the whole request here, although parseShortcut on its
    // own would merely skip it. Likewise 129 empty objects are refused for their number and not
    // filtered down to none.
    const std::vector<Row> rows = {
        {"exactly 32,768 bytes", {{"overrides", exact}, {"bindings", json::array()}}, ""},
        {"32,769 bytes",
         {{"overrides", exact + " "}, {"bindings", json::array()}},
         invalid_shortcuts_message},
        {"an array", {{"overrides", "[]"}, {"bindings", json::array()}}, invalid_shortcuts_message},
        {"a number", {{"overrides", "7"}, {"bindings", json::array()}}, invalid_shortcuts_message},
        {"a string",
         {{"overrides", "\"x\""}, {"bindings", json::array()}},
         invalid_shortcuts_message},
        {"129 entries",
         {{"overrides", many.dump()}, {"bindings", json::array()}},
         invalid_shortcuts_message},
        {"malformed JSON",
         {{"overrides", "{\"a\":"}, {"bindings", json::array()}},
         malformed_shortcuts_message},
        {"overrides missing", {{"bindings", json::array()}}, invalid_shortcuts_message},
        {"overrides not a string",
         {{"overrides", json::object()}, {"bindings", json::array()}},
         invalid_shortcuts_message},
        {"bindings missing", {{"overrides", "{}"}}, invalid_shortcuts_message},
        {"a binding that is no object",
         {{"overrides", "{}"}, {"bindings", json::array({1})}},
         invalid_shortcuts_message},
        {"129 bindings",
         {{"overrides", "{}"}, {"bindings", json(std::vector<json>(129, json::object()))}},
         invalid_shortcuts_message},
    };
    for (const auto& row : rows) {
        // Set again for each row, because an accepted row overwrites both values and would spoil
        // the "before" check of the next one.
        defaults.values = {{"keyboardShortcutOverrides", "before"},
                           {"nativeKeyboardShortcuts", json::array()}};
        json keys = row.keys;
        keys["action"] = "saveKeyboardShortcuts";
        const auto answer = send(*first, keys);
        if (row.error.empty()) {
            EXPECT_EQ(answer->value, json(true)) << row.name;
            continue;
        }
        EXPECT_EQ(answer->error, row.error) << row.name;
        EXPECT_EQ(defaults.values["keyboardShortcutOverrides"], "before") << row.name;
    }
}

} // namespace
} // namespace gwpp::testing
