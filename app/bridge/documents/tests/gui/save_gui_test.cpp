// The real editor page in a real window under Xvfb: a file handed to the window opens in the
// page, is edited there and saved through the bridge onto disk; Open and Save As go through
// the real file choosers.

#include "gui_fixture.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <iterator>
#include <webkit2/webkit2.h>

namespace gwpp {
namespace {

namespace fs = std::filesystem;

const char* const type_into_editor =
    "const c = document.querySelector('main.editor').shadowRoot.querySelector('.cm-content');"
    "c.focus(); document.execCommand('insertText', false, 'edited ');";

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

GtkFileChooser* openChooser() {
    GList* windows = gtk_window_list_toplevels();
    GtkFileChooser* found = nullptr;
    for (GList* item = windows; item; item = item->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
            found = GTK_FILE_CHOOSER(item->data);
    g_list_free(windows);
    return found;
}

bool chosen(GtkFileChooser* chooser) {
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    const bool any = names != nullptr;
    g_slist_free_full(names, g_free);
    return any;
}

bool chooserNames(GtkFileChooser* chooser, const fs::path& path) {
    char* name = gtk_file_chooser_get_filename(chooser);
    const bool same = name && path == name;
    g_free(name);
    return same;
}

class DocumentsGui : public testing::GuiFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(makeRoot("gwpp-docs-gui-"));
        application = std::make_unique<gtk::GtkPlatformApplication>(GWPP_RESOURCES_DIR);
        app = std::make_shared<App>(*application, defaults, (root / "session.json").string());
        application->setDelegate(*app);
    }
    std::string title() const {
        const char* text = editor() ? webkit_web_view_get_title(view()) : nullptr;
        return text ? text : "";
    }
    void run(const char* script) {
        webkit_web_view_evaluate_javascript(view(), script, -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
    }

    // A chooser still open runs its own loop: answer it, then end the run.
    void endingRun() override {
        if (GtkFileChooser* open = openChooser())
            gtk_dialog_response(GTK_DIALOG(open), GTK_RESPONSE_CANCEL);
    }
};

TEST_F(DocumentsGui, SavesAFileEditedInThePage) {
    const fs::path note = root / "note.txt";
    const std::string cafe_utf16 = std::string("\xFF\xFE"
                                               "c\0a\0f\0\xE9\0\n\0",
                                               12);
    std::ofstream(note, std::ios::binary) << cafe_utf16; // UTF-16 LE with its mark
    ASSERT_EQ(::chmod(note.c_str(), 0640), 0);
    runSteps({
        {"the page is ready", [&] { return editor() && editor()->pageReady; },
         [&] { app->deliverPendingFiles({note.string()}, editor()); }},
        {"the page shows the file", [&] { return title().find("note.txt") != std::string::npos; },
         [&] { run(type_into_editor); }},
        {"the page holds the edit", [&] { return title().find("\u25CF") != std::string::npos; },
         [&] { run("window.editorCommand('save')"); }},
        {"the file is saved in its encoding",
         [&] {
             return contents(note) == std::string("\xFF\xFE"
                                                  "e\0d\0i\0t\0e\0d\0 \0",
                                                  16) +
                                          cafe_utf16.substr(2);
         }},
    });
    EXPECT_EQ(fs::status(note).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A name that is not UTF-8 reaches the page and comes back as the same bytes: Save writes the
// file that was opened, and nothing beside it.
TEST_F(DocumentsGui, SavesAFileWhoseNameIsNotUtf8) {
    const fs::path file = root / "with space \xFF\xFE name.txt";
    std::ofstream(file, std::ios::binary) << "as found\n";
    runSteps({
        {"the page is ready", [&] { return editor() && editor()->pageReady; },
         [&] { app->deliverPendingFiles({file.string()}, editor()); }},
        {"the page shows the file", [&] { return title().find(" name.txt") != std::string::npos; },
         [&] { run(type_into_editor); }},
        {"the page holds the edit", [&] { return title().find("\u25CF") != std::string::npos; },
         [&] { run("window.editorCommand('save')"); }},
        {"the file is saved", [&] { return contents(file) == "edited as found\n"; }},
    });
    // Beside it only the session and, when a render probe failed meanwhile, its log.
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_TRUE(entry.path() == file || entry.path().filename() == "session.json" ||
                    entry.path().filename() == "recovery.log")
            << entry.path();
}

// The page's Open and Save As commands through the real file choosers.
TEST_F(DocumentsGui, OpensAndSavesAsThroughTheFileChoosers) {
    const fs::path source = root / "source.txt";
    std::ofstream(source, std::ios::binary) << "from disk\n";
    const fs::path copy = root / "copy.txt";
    GtkFileChooser* chooser = nullptr;
    runSteps({
        // The window may be shown by its fallback before the page's scripts ran; they name
        // the document in the title.
        {"the page is ready",
         [&] { return editor() && title().find("\u2014 Glyphwick++") != std::string::npos; },
         [&] { run("window.editorCommand('open')"); }},
        {"the open chooser shows", [&] { return (chooser = openChooser()) != nullptr; },
         [&] { gtk_file_chooser_select_filename(chooser, source.c_str()); }},
        {"the file is selected", [&] { return chosen(chooser); },
         [&] { gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT); }},
        {"the page shows the file", [&] { return title().find("source.txt") != std::string::npos; },
         [&] { run("window.editorCommand('saveAs')"); }},
        {"the save chooser shows", [&] { return (chooser = openChooser()) != nullptr; },
         [&] {
             gtk_file_chooser_set_current_folder(chooser, root.c_str());
             gtk_file_chooser_set_current_name(chooser, "copy.txt");
         }},
        {"the save chooser names the copy", [&] { return chooserNames(chooser, copy); },
         [&] { gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT); }},
        {"the copy is written", [&] { return contents(copy) == "from disk\n"; }},
        {"the page shows the copy", [&] { return title().find("copy.txt") != std::string::npos; }},
    });
    EXPECT_EQ(contents(source), "from disk\n");
}

} // namespace
} // namespace gwpp

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
