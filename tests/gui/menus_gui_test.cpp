// The menus' keys in a real window: Ctrl+N reaches the page through the application's
// accelerator and not while the page records keys; Select All and Copy take every line of a
// long document, also those the editor has not drawn. Menu rows and alert buttons show their
// pictures.

#include "gui_fixture.hpp"

namespace gwpp {
namespace {

// Far more lines than the editor draws at once, so a copy taken from the drawn lines alone would
// come out short.
constexpr int long_document_lines = 10'000;

// The scripts answer through the title, for instance "tabs:2". Each probe has its own prefix, so
// the answer of one cannot pass for that of another.
constexpr const char* count_tabs_script =
    "document.title = 'tabs:' + document.querySelectorAll('.tab-bar .tab').length";
// Recording a new key for New File in the Keyboard Shortcuts panel, and leaving the panel.
constexpr const char* open_panel_script = "window.editorCommand('keyboardShortcuts')";
// The ?. makes this do nothing while the row is not there, so it can be repeated until it works.
constexpr const char* record_script =
    "document.querySelector('.shortcut-row[data-id=\"new\"] .shortcut-button')?.click()";
// The !! turns a missing active element into false, so the title ends in "true" or "false" and
// never in "undefined".
constexpr const char* probe_recording_script =
    "document.title = 'recording:' + !!document.activeElement?.classList.contains("
    "'shortcut-keys')";
// Finds the button by its text and does nothing when the panel is gone, so it too can be repeated.
constexpr const char* done_script =
    "[...document.querySelectorAll('.shortcuts-dialog button')].find((b) =>"
    " b.textContent === 'Done')?.click()";
// The long document's tab is the active one, and the editor has the focus.
constexpr const char* probe_long_script =
    "document.title = 'active:' + document.querySelector('.tab-bar .tab.active .tab-label')"
    "?.textContent; document.querySelector('main.editor').shadowRoot"
    ".querySelector('.cm-content').focus()";
// True once the editor element exists and has its shadow root, which probe_long_script reaches
// into.
constexpr const char* probe_editor_script =
    "document.title = 'editor:' + !!document.querySelector('main.editor')?.shadowRoot";

// The first widget under `widget` (itself included) that `wanted` accepts.
GtkWidget* findWidget(GtkWidget* widget, const std::function<bool(GtkWidget*)>& wanted) {
    // The widget itself is tried before its children, so the search goes depth first and the
    // outermost match wins.
    if (wanted(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    // The C callback takes one data pointer, so the test to apply and the result travel together
    // in this struct.
    struct Search {
        const std::function<bool(GtkWidget*)>& wanted;
        GtkWidget* found = nullptr;
    } search{wanted};
    // Unlike gtk_container_get_children, this also visits a container's internal children. It
    // cannot be stopped early, so after a match the callback skips the rest.
    gtk_container_forall(
        GTK_CONTAINER(widget),
        +[](GtkWidget* child, gpointer data) {
            auto* search = static_cast<Search*>(data);
            if (!search->found) search->found = findWidget(child, search->wanted);
        },
        &search);
    return search.found;
}

// A row's title is the label inside it (beside its picture, when it has one).
GtkWidget* menuRow(GtkWidget* menu, const std::string& title) {
    GList* rows = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget* found = nullptr;
    for (GList* link = rows; link && !found; link = link->next) {
        // Separators count as menu items too. They hold no label, which is why the label is tested
        // for null below.
        if (!GTK_IS_MENU_ITEM(link->data)) continue;
        GtkWidget* label =
            findWidget(GTK_WIDGET(link->data), [](GtkWidget* w) { return GTK_IS_LABEL(w); });
        if (label && gtk_label_get_text(GTK_LABEL(label)) == title) found = GTK_WIDGET(link->data);
    }
    g_list_free(rows);
    return found;
}

// The file of the picture a row or button shows, when it is a PNG that loads at 16 px.
std::string shownPicture(GtkWidget* widget) {
    GtkWidget* image = findWidget(widget, [](GtkWidget* w) { return GTK_IS_IMAGE(w); });
    if (!image) return "no image";
    std::string file;
    // A picture set from a file keeps its path and can be named, while one set from pixels only
    // has a size. Each kind gets its own check and its own form of answer.
    if (gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_GICON) {
        GIcon* icon = nullptr;
        gtk_image_get_gicon(GTK_IMAGE(image), &icon, nullptr);
        if (!G_IS_FILE_ICON(icon)) return "not a file";
        // g_file_get_path returns a new string, which is freed here, or null when the file has no
        // local path.
        gchar* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
        file = path ? path : "";
        g_free(path);
        // Finding the icon does not prove that its file can be read, so it is loaded as well. The
        // forced size makes a good picture exactly 16 pixels wide.
        GtkIconInfo* info = gtk_icon_theme_lookup_by_gicon(gtk_icon_theme_get_default(), icon, 16,
                                                           GTK_ICON_LOOKUP_FORCE_SIZE);
        GdkPixbuf* picture = info ? gtk_icon_info_load_icon(info, nullptr) : nullptr;
        const bool loads = picture && gdk_pixbuf_get_width(picture) == 16;
        if (picture) g_object_unref(picture);
        if (info) g_object_unref(info);
        if (!loads) return "does not load";
    } else if (gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_PIXBUF) {
        GdkPixbuf* picture = gtk_image_get_pixbuf(GTK_IMAGE(image));
        return gdk_pixbuf_get_width(picture) == 16 ? "16 px picture" : "wrong size";
    } else {
        return "no picture";
    }
    // Keeps only the last folder and the file name: /any/where/icons/history.png becomes
    // icons/history.png, so the result does not depend on where the resources lie.
    return std::filesystem::path(file).parent_path().filename().string() + "/" +
           std::filesystem::path(file).filename().string();
}

// Runs the App on its real resources and without the test routes. As the page answers late, the
// helpers ask through a script and read the title on a later poll.
class MenusGui : public testing::GuiFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(makeRoot("gwpp-menus-gui-"));
        application = std::make_unique<gtk::GtkPlatformApplication>(GWPP_RESOURCES);
        app = std::make_shared<App>(*application, defaults, (root / "session.json").string());
        application->setDelegate(*app);
    }
    void run(const std::string& script) const {
        webkit_web_view_evaluate_javascript(view(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }
    std::string title() const {
        const char* title = editor() ? webkit_web_view_get_title(view()) : nullptr;
        return title ? title : "";
    }
    // The window must have the keyboard before keys are sent. After that each call reads the last
    // answer and, if it is not "editor:true", asks again and returns false, so success comes on a
    // later poll.
    bool ready() const {
        if (!editor() || !editor()->pageReady || !editor()->window->isKey()) return false;
        if (title() == "editor:true") return true;
        run(probe_editor_script);
        return false;
    }
    // Looks first and asks afterwards. With "tabs:1" wanted and "editor:true" still in the title,
    // the first poll runs the script and returns false, and a later one finds the match.
    bool titleIs(const std::string& wanted, const std::string& script = count_tabs_script) const {
        if (title() == wanted) return true;
        run(script);
        return false;
    }
    // A key as the keyboard sends it (with Ctrl unless told): to the window, which tries its
    // accelerators first.
    void pressKey(guint keyval, GdkModifierType state = GDK_CONTROL_MASK) const {
        GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view()));
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        // Several physical keys may give the same symbol, and the first is used. With none found,
        // the key code and group stay 0.
        gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &keys, &count);
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        // A release follows the press, so that no key counts as held when the next one is sent.
        for (const auto type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            // gdk_event_free drops the event's reference to its window, so one is added here.
            // Without it the window would lose a reference with each key.
            event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
            event->key.send_event = TRUE;
            event->key.time = GDK_CURRENT_TIME;
            event->key.state = state;
            event->key.keyval = keyval;
            event->key.hardware_keycode = count > 0 ? guint16(keys[0].keycode) : 0;
            event->key.group = count > 0 ? guint8(keys[0].group) : 0;
            // An event made by hand has no device until it is given one.
            gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
            // Handles the event at once instead of queueing it, so an accelerator has run when
            // pressKey returns. The F10 step below relies on that.
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
        g_free(keys);
    }
    // Runs the main loop until the clipboard's owner has answered. Null means there is no text and
    // becomes an empty string.
    static std::string clipboardText() {
        gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        std::string copied = text ? text : "";
        g_free(text);
        return copied;
    }
};

TEST_F(MenusGui, CtrlNOpensATabExceptWhileThePageRecordsKeys) {
    gint64 waitUntil = 0;
    runSteps({
        {"the page is ready", [&] { return ready(); }},
        {"one tab", [&] { return titleIs("tabs:1"); }, [&] { pressKey(GDK_KEY_n); }},
        {"Ctrl+N opened a second", [&] { return titleIs("tabs:2"); },
         [&] { run(open_panel_script); }},
        {"the page records keys",
         [&] {
             // Clicks on every poll until the App itself knows of the recording, and only then
             // asks the page. Both sides must be ready, or the next Ctrl+N would come too early
             // and open a tab.
             if (app->shortcutCaptureWindows.empty()) {
                 run(record_script);
                 return false;
             }
             return titleIs("recording:true", probe_recording_script);
         },
         [&] {
             // No tab may open now, and something that must not happen cannot be waited for. So
             // half a second, 500,000 microseconds, passes before the tabs are counted afresh.
             pressKey(GDK_KEY_n);
             waitUntil = g_get_monotonic_time() + 500'000;
         }},
        {"a while passes", [&] { return g_get_monotonic_time() > waitUntil; },
         [&] { run(count_tabs_script); }},
        {"still two tabs", [&] { return titleIs("tabs:2"); }, [&] { run(done_script); }},
        {"recording ended",
         [&] {
             // Repeated on each poll until the App no longer lists a capturing window. Only then
             // is Ctrl+N sent again.
             run(done_script);
             return app->shortcutCaptureWindows.empty();
         },
         [&] { pressKey(GDK_KEY_n); }},
        {"Ctrl+N works again", [&] { return titleIs("tabs:3"); }},
    });
}

TEST_F(MenusGui, SelectAllAndCopyTakeEveryLineOfALongDocument) {
    std::string expected;
    for (int i = 1; i <= long_document_lines; ++i)
        expected += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
    const auto file = root / "long.txt";
    std::FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_TRUE(out);
    std::fputs(expected.c_str(), out);
    // Closed before the application starts, so the whole text is in the file when it is read.
    std::fclose(out);
    std::string copied;
    runSteps(
        {
            {"the page is ready", [&] { return ready(); }},
            {"the document is open", [&] { return titleIs("active:long.txt", probe_long_script); },
             [&] {
                 // A known text in the clipboard lets the last step see when the copy has replaced
                 // it.
                 gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "before", -1);
                 pressKey(GDK_KEY_a);
             }},
            {"Select All ran", [&] { return true; }, [&] { pressKey(GDK_KEY_c); }},
            {"the clipboard holds the copy",
             [&] {
                 copied = clipboardText();
                 // Any other text ends the wait, also a wrong or short one, which the checks after
                 // the run then report.
                 return copied != "before";
             }},
        },
        {"--", file.string()});
    // The size comes first because it reads well in a failure: 50,000 for "line ", 38,894 digits
    // and 9,999 newlines make 98,893. The texts are compared through EXPECT_TRUE so that they are
    // not printed.
    EXPECT_EQ(copied.size(), expected.size());
    EXPECT_TRUE(copied == expected) << "the copied text differs";
}

TEST_F(MenusGui, MenuRowsAndAlertButtonsShowTheirPictures) {
    struct Shown {
        std::vector<std::string> path; // submenu titles, then the row
        std::string picture;
    };
    // The last row has no picture, which shows that the check can tell a bare row from one with an
    // icon.
    const std::vector<Shown> rows = {
        {{"Glyphwick++", "Install Command-Line Launcher\u2026"}, "icons/terminal-3d.png"},
        {{"File", "Quick Capture\u2026"}, "icons/file-plus.png"},
        {{"File", "Recent Files"}, "icons/history.png"},
        {{"File", "New File"}, "no image"},
    };
    GtkWidget* alert = nullptr;
    std::string alertPicture;
    runSteps({
        {"the page is ready", [&] { return ready(); },
         [&] {
             GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view()));
             GtkWidget* button =
                 findWidget(window, [](GtkWidget* w) { return GTK_IS_MENU_BUTTON(w); });
             ASSERT_TRUE(button);
             // The menu is made when it first opens.
             EXPECT_FALSE(gtk_menu_button_get_popup(GTK_MENU_BUTTON(button)));
             // Sent without Ctrl. Opening the menu is what builds it, so the popup can be fetched
             // right afterwards.
             pressKey(GDK_KEY_F10, GdkModifierType(0));
             GtkWidget* menu = GTK_WIDGET(gtk_menu_button_get_popup(GTK_MENU_BUTTON(button)));
             ASSERT_TRUE(menu);
             // Closes the menu again. Its widgets stay and can be walked while it is hidden.
             gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), FALSE);
             for (const auto& row : rows) {
                 GtkWidget* shown = nullptr;
                 // The menu to search next. For File, New File it goes from the whole menu to the
                 // submenu of File. A title that is not found makes both pointers null, and the
                 // assertion after the loop names the row.
                 GtkWidget* level = menu;
                 for (const auto& title : row.path) {
                     shown = level ? menuRow(level, title) : nullptr;
                     level = shown ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(shown)) : nullptr;
                 }
                 ASSERT_TRUE(shown) << row.path.back();
                 EXPECT_EQ(shownPicture(shown), row.picture) << row.path.back();
             }
             // The alert runs its own loop, so it starts from an idle turn of its own.
             g_idle_add(
                 +[](gpointer app) -> gboolean {
                     static_cast<App*>(app)->openRecentFile("/nowhere/gone.txt");
                     return G_SOURCE_REMOVE;
                 },
                 app.get());
         }},
        {"the unavailable file's alert shows",
         [&] {
             // The alert belongs to the App, so it is found as the visible message dialog among
             // all top-level windows.
             GList* windows = gtk_window_list_toplevels();
             for (GList* link = windows; link; link = link->next)
                 if (GTK_IS_MESSAGE_DIALOG(link->data) &&
                     gtk_widget_get_visible(GTK_WIDGET(link->data)))
                     alert = GTK_WIDGET(link->data);
             g_list_free(windows);
             return alert != nullptr;
         },
         [&] {
             // The picture is read before the response is sent, since the response closes the
             // alert and its widgets may go with it.
             GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(alert), 0);
             alertPicture = ok ? shownPicture(ok) : "no button";
             gtk_dialog_response(GTK_DIALOG(alert), 0);
         }},
    });
    EXPECT_EQ(alertPicture, "16 px picture");
}

} // namespace
} // namespace gwpp
