// The application's "Install Command-Line Launcher…" command: a folder panel, the install,
// and an alert with the outcome.

#include "base/xdg_folders.hpp"
#include "shell/app.hpp"
#include "tools/command_line_launcher.hpp"

#include <sys/stat.h>

namespace gwpp {

void App::installCommandLineLauncher() {
    platform::OpenPanelOptions options;
    options.title = launcher::panel_title;
    options.message = launcher::panel_message;
    options.acceptLabel = "Install";
    options.folders = true;
    options.showHidden = true;
    options.canCreateFolders = true;
    options.startFolder = launcher::defaultFolder(base::homeFolder());
    const auto chosen = application.panels().runOpen(options);
    // Cancelling the panel ends the command without an alert.
    if (!chosen || chosen->empty()) return;

    const std::string resource = application.resourcesFolder() + "/" + launcher::launcher_resource;
    struct stat status {};
    // The bundled script is looked for first, so that its absence gets its own message instead of
    // an error from the install. Both branches give a Result, which lets one check below choose
    // the alert; only the first chosen folder is used.
    const Result<std::string> outcome =
        ::stat(resource.c_str(), &status) != 0
            ? Result<std::string>(fail(launcher::bundled_missing_message))
            : launcher::installScript(resource, chosen->front());
    // On success the alert shows the text the install returned, a blank line and the hint; on
    // failure, the error alone.
    if (outcome)
        application.alerts().runModal(
            {launcher::installed_title, *outcome + "\n\n" + launcher::installed_hint, {"OK"}});
    else
        application.alerts().runModal({launcher::not_installed_title, outcome.error(), {"OK"}});
}

} // namespace gwpp
