#include "base/xdg_folders.hpp"
#include "shell/app.hpp"
#include "tools/launcher_command.hpp"

namespace gwpp {

void App::installCommandLineLauncher() {
    launcher::runInstallCommand(application.panels(), application.alerts(),
                                application.resourcesFolder(), base::homeFolder());
}

} // namespace gwpp
