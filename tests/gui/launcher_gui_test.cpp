// The "Install Command-Line Launcher…" command through the real folder chooser and alert: the
// chooser is answered as a user would (its folder, then Install), and the alert read back.

#include "base/tests/temp_folder.hpp"
#include "platform/gtk/gtk_alerts.hpp"
#include "platform/gtk/gtk_panels.hpp"
#include "tools/command_line_launcher.hpp"
#include "tools/launcher_command.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

namespace {

// The folder is the input, and the rest is what answerDialogs saw or did. Each one lives on the
// test's stack while a timer points to it, so the timer must be removed before it goes.
struct Answers {
    std::string folder; // empty: the chooser is cancelled
    std::string chooserTitle;
    std::string alertText;
    std::string alertDetail;
    bool folderSet = false;
};

// Answers whichever dialog is up: the chooser gets its folder, then Install on the next tick.
gboolean answerDialogs(gpointer data) {
    // A timer callback gets a single untyped pointer, here the Answers given to g_timeout_add.
    auto& answers = *static_cast<Answers*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        // The list holds every top-level window, hidden ones too, and only a dialog on the screen
        // can be answered.
        if (!gtk_widget_get_visible(window)) continue;
        if (GTK_IS_FILE_CHOOSER_DIALOG(window)) {
            answers.chooserTitle = gtk_window_get_title(GTK_WINDOW(window));
            if (answers.folder.empty()) {
                gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
            } else if (!answers.folderSet) {
                gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(window),
                                                    answers.folder.c_str());
                // Splits the answer over two ticks, because the chooser loads a folder in the
                // background and may not be there yet when the call above returns.
                answers.folderSet = true;
            } else {
                gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_ACCEPT);
            }
        } else if (GTK_IS_MESSAGE_DIALOG(window)) {
            gchar* text = nullptr;
            gchar* detail = nullptr;
            // g_object_get hands out copies of string properties, so both are freed below. Either
            // may be null.
            g_object_get(window, "text", &text, "secondary-text", &detail, nullptr);
            answers.alertText = text ? text : "";
            answers.alertDetail = detail ? detail : "";
            g_free(text);
            g_free(detail);
            // Ends the alert, which lets the waiting runInstallCommand return.
            gtk_dialog_response(GTK_DIALOG(window), 0);
        }
    }
    g_list_free(windows);
    // Keeps the timer going from the chooser to the alert. The test removes it by its id.
    return G_SOURCE_CONTINUE;
}

TEST(LauncherGui, TheChooserInstallsAndTheAlertSaysWhere) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    gwpp::testing::TempFolder folder;
    const auto resources = folder.file("Resources");
    const auto bin = folder.file("bin");
    std::filesystem::create_directories(resources);
    std::filesystem::create_directories(bin);
    // The same text serves as the source file and, at the end, as the expected content of the
    // installed command.
    const std::string script = std::string(gwpp::launcher::script_header) + "exec true\n";
    gwpp::testing::writeBytes(resources + "/glyphwick-launcher", script);
    gwpp::gtk::GtkPanels panels;
    gwpp::gtk::GtkAlerts alerts;

    Answers cancelled;
    // runInstallCommand does not return while a dialog is up, so the answers come from a timer
    // that fires inside the dialog's own loop.
    guint source = g_timeout_add(100, answerDialogs, &cancelled);
    gwpp::launcher::runInstallCommand(panels, alerts, resources, folder.path().string());
    g_source_remove(source);
    EXPECT_EQ(cancelled.chooserTitle, "Install glyphwick Command");
    EXPECT_EQ(cancelled.alertText, "") << "a cancelled chooser shows no alert";

    // A fresh record, so folderSet is false again and nothing read in the cancelled run remains.
    Answers chosen;
    chosen.folder = bin;
    source = g_timeout_add(100, answerDialogs, &chosen);
    gwpp::launcher::runInstallCommand(panels, alerts, resources, folder.path().string());
    g_source_remove(source);
    EXPECT_EQ(chosen.alertText, "glyphwick Command Installed");
    EXPECT_EQ(chosen.alertDetail, bin + "/glyphwick\n\nIn a terminal, run glyphwick --help if this "
                                        "directory is in PATH. Otherwise, run the command using "
                                        "its full path.");
    EXPECT_EQ(gwpp::testing::readBytes(bin + "/glyphwick"), script);
    struct stat status {};
    ASSERT_EQ(::stat((bin + "/glyphwick").c_str(), &status), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so these must be
    // clear as well: 0100755 & 07777 is 0755.
    EXPECT_EQ(status.st_mode & 07777, 0755u);
}

} // namespace
