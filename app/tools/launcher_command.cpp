/*
 * Asks for a folder, installs the bundled launcher script there and reports the outcome in one
 * alert. The steps run in order on the caller's thread, and a missing script and a failed install
 * share the same failure alert.
 */
#include "tools/launcher_command.hpp"

#include "tools/command_line_launcher.hpp"

#include <sys/stat.h>

namespace gwpp::launcher {

void runInstallCommand(platform::Panels& panels, platform::Alerts& alerts,
                       const std::string& resourcesFolder, const std::string& home) {
    platform::OpenPanelOptions options;
    options.title = panel_title;
    options.message = panel_message;
    options.acceptLabel = "Install";
    options.folders = true;
    options.showHidden = true;
    options.canCreateFolders = true;
    options.startFolder = defaultFolder(home);
    const auto chosen = panels.runOpen(options);
    // A cancelled panel and an empty selection both end here, before anything is touched.
    if (!chosen || chosen->empty()) return;

    const std::string resource = resourcesFolder + "/" + launcher_resource;
    struct stat status {};
    // The script is looked for first, so that a missing resource gets its own message instead of a
    // copying error. Only the first chosen folder is used.
    const Result<std::string> outcome = ::stat(resource.c_str(), &status) != 0
                                            ? Result<std::string>(fail(bundled_missing_message))
                                            : installScript(resource, chosen->front());
    if (outcome)
        alerts.runModal({installed_title, *outcome + "\n\n" + installed_hint, {"OK"}});
    else
        alerts.runModal({not_installed_title, outcome.error(), {"OK"}});
}

} // namespace gwpp::launcher
