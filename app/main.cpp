// The program's entry: one App for the life of the process, on the GTK application.

#include "base/child_process.hpp"
#include "base/xdg_folders.hpp"
#include "platform/gtk/bundle_location.hpp"
#include "platform/gtk/gtk_application.hpp"
#include "platform/gtk/launch_options.hpp"
#include "platform/json_file_defaults.hpp"
#include "shell/app.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace gwpp;
    const auto launch = gtk::parseLaunchOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!launch) {
        std::fprintf(stderr, "%s\n", launch.error().c_str());
        return 2;
    }
    if (launch->help) {
        std::fputs(gtk::help_text, stdout);
        return 0;
    }
    if (launch->version) {
        std::printf("%s\n", gtk::versionText().c_str());
        return 0;
    }
    base::ignoreBrokenPipes();
    gtk::GtkPlatformApplication application(gtk::bundleResourcesFolder(), launch->automation);
    platform::JsonFileDefaults defaults(base::configFolder() + "/" + platform::defaults_file_name,
                                        application.mainQueue());
    const auto app = std::make_shared<App>(application, defaults,
                                           base::supportFolder() + "/" + session_file_name);
    application.setDelegate(*app);
    // The desktop file's actions: run by the instance that is already there, else by this one
    // once it has launched.
    if (!launch->action.empty()) {
        if (application.runInPrimary(launch->action) || launch->action == "quit") return 0;
        application.runOnceLaunched(launch->action);
    }
    return application.run(launch->files);
}
