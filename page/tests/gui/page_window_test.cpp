// The built editor page in a real WebKitGTK window: render probe colours and bridge round trips.

#include "page_host.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <utility>

using nlohmann::json;
using page_test::Answer;
using page_test::PageHost;

namespace {

// The editor sits in a shadow root, which a plain document query does not enter. insertText goes
// through the browser's editing path, as typing does.
const char* const type_into_editor =
    "const c = document.querySelector('main.editor').shadowRoot.querySelector('.cm-content');"
    "c.focus(); document.execCommand('insertText', false, 'typed ');";

// Carriage returns and an accented letter, so that a save shows whether line ends and characters
// survive the editor.
json openedRow() {
    return json::array({{{"name", "notes.txt"},
                         {"path", "/home/u/notes.txt"},
                         {"text", "first\r\nsecond \u00e9\r\n"},
                         {"encoding", "windows-1252"},
                         {"revision", "1:2:3:4:5:6:7"}}});
}

// Other actions, "restore" among them, get an error, so the page must carry on without a stored
// session.
Answer answerPendingWith(const json& message, const json& rows, Answer onSave) {
    const std::string action = message.value("action", "");
    if (action == "pendingFiles") return {rows, ""};
    if (action == "save") return onSave;
    return {std::nullopt, "Unknown action"};
}

bool received(const PageHost& host, const std::string& action, std::size_t times = 1) {
    std::size_t seen = 0;
    for (const auto& name : host.actions())
        seen += name == action ? 1 : 0;
    // At least that many: extra messages do not fail the wait.
    return seen >= times;
}

} // namespace

TEST(PageRender, AnEmptyDocumentShowsThreeColoursAtTheProbePoints) {
    const std::pair<int, int> sizes[] = {{1220, 780}, {700, 460}, {1920, 1080}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        PageHost host(width, height, [](const json& message) {
            return answerPendingWith(message, json::array(), {std::nullopt, "Unknown action"});
        });
        ASSERT_TRUE(host.load());
        ASSERT_TRUE(host.waitFor([&host] { return received(host, "pendingFiles"); }));
        int colours = 0;
        // The page may not be painted yet, so it is probed again for up to five seconds. The count
        // of the last probe is kept for the check below.
        host.waitFor([&host, &colours] { return (colours = host.probeColours()) >= 3; }, 5.0);
        EXPECT_GE(colours, 3);
    }
}

TEST(PageBridge, AsksForPendingFilesAtLoadAndOnFilesOpened) {
    PageHost host(1220, 780, [](const json& message) {
        return answerPendingWith(message, json::array(), {std::nullopt, "Unknown action"});
    });
    ASSERT_TRUE(host.load());
    ASSERT_TRUE(host.waitFor([&host] { return received(host, "pendingFiles"); }));
    host.run("window.dispatchEvent(new Event('files-opened'))");
    // Two in total: the one at load and the one the event causes.
    ASSERT_TRUE(host.waitFor([&host] { return received(host, "pendingFiles", 2); }));
    // The window's session comes first, so the files are opened beside its documents.
    const auto actions = host.actions();
    EXPECT_EQ(actions.front(), "restore");
    EXPECT_LT(std::find(actions.begin(), actions.end(), "restore") - actions.begin(),
              std::find(actions.begin(), actions.end(), "pendingFiles") - actions.begin());
    EXPECT_EQ(host.evaluate("typeof window.editorCommand + ' ' + typeof window.flushSession"),
              "function function");
}

TEST(PageBridge, SavesTypedTextWithTheFileItCameFrom) {
    const json saved = {{"path", "/home/u/notes.txt"},
                        {"name", "notes.txt"},
                        {"encoding", "windows-1252"},
                        {"revision", "9:9:9:9:9:9:9"}};
    PageHost host(1220, 780, [&saved](const json& message) {
        return answerPendingWith(message, openedRow(), {saved, ""});
    });
    ASSERT_TRUE(host.load());
    // The title shows that the file is open; text typed earlier could land in another document.
    ASSERT_TRUE(host.waitFor([&host] {
        return host.evaluate("document.querySelector('.title-text').textContent") ==
               "notes.txt \u2014 Glyphwick++";
    }));
    host.run(type_into_editor);
    // A search from position 0 is a test for a prefix. The dot marks unsaved changes, so the
    // editor has taken the text before the save is asked for.
    ASSERT_TRUE(host.waitFor(
        [&host] { return host.evaluate("document.title").rfind("\u25CF notes.txt", 0) == 0; }));
    host.run("window.editorCommand('save')");
    ASSERT_TRUE(host.waitFor([&host] { return received(host, "save"); }));
    // A reference into a growing list: it is used only until the loop turns again at the last
    // wait.
    const json& request = host.received().back();
    // The text was typed at the start of the document. "original" stays as it was opened, and both
    // keep their carriage returns.
    EXPECT_EQ(request["text"], "typed first\r\nsecond \u00e9\r\n");
    EXPECT_EQ(request["original"], "first\r\nsecond \u00e9\r\n");
    EXPECT_EQ(request["path"], "/home/u/notes.txt");
    EXPECT_EQ(request["encoding"], "windows-1252");
    EXPECT_EQ(request["originalEncoding"], "windows-1252");
    EXPECT_EQ(request["openPaths"], json::array());
    // The dot goes away once the page has handled the reply to the save.
    EXPECT_TRUE(host.waitFor(
        [&host] { return host.evaluate("document.title") == "notes.txt \u2014 Glyphwick++"; }));
}

TEST(PageBridge, ShowsTheNativeSentenceWhenASaveIsRefused) {
    const std::string sentence = "Some characters cannot be saved as ISO-8859-1. Use a Unicode "
                                 "encoding or remove those characters.";
    PageHost host(1220, 780, [&sentence](const json& message) {
        return answerPendingWith(message, openedRow(), {std::nullopt, sentence});
    });
    ASSERT_TRUE(host.load());
    ASSERT_TRUE(host.waitFor([&host] {
        return host.evaluate("document.querySelector('.title-text').textContent") ==
               "notes.txt \u2014 Glyphwick++";
    }));
    // Opens the encoding list from the status bar, then picks the entry with a mousedown event
    // rather than a click.
    host.run("document.querySelector('.status-encoding').click();"
             "[...document.querySelectorAll('.popup-item')]"
             ".find((item) => item.textContent.includes('ISO-8859-1'))"
             ".dispatchEvent(new MouseEvent('mousedown', {button: 0, cancelable: true}));");
    host.run("window.editorCommand('save')");
    ASSERT_TRUE(host.waitFor([&host] { return received(host, "save"); }));
    // The list shows the name in capitals, but the request carries it in lower case.
    EXPECT_EQ(host.received().back()["encoding"], "iso-8859-1");
    // Until the bar appears the expression gives an empty text, so the wait simply tries again.
    EXPECT_TRUE(host.waitFor([&host, &sentence] {
        return host.evaluate("document.querySelector('.message-bar.error .message-text')"
                             "?.textContent ?? ''") == sentence;
    }));
}

int main(int argc, char** argv) {
    // Comes first, as it reads the test flags that the next check depends on and takes them out of
    // the arguments.
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (!GTEST_FLAG_GET(list_tests) && !gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "These tests need a display (run them under xvfb-run).\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
