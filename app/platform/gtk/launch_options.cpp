/*
 * Sorts the arguments in one pass, left to right, into files, flags and a single action. The first
 * unknown option ends the parse with an error, so no partial result comes back.
 */
#include "platform/gtk/launch_options.hpp"

namespace gwpp::gtk {

Result<LaunchOptions> parseLaunchOptions(const std::vector<std::string>& arguments) {
    LaunchOptions options;
    bool onlyFiles = false;
    for (const auto& argument : arguments) {
        // The empty test must come before argument[0]. After "--" even a second "--" is a file.
        if (onlyFiles || argument.empty() || argument == "-" || argument[0] != '-') {
            options.files.push_back(argument);
        } else if (argument == "--") {
            onlyFiles = true;
        } else if (argument == "--automation") {
            options.automation = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--show-all") {
            // There is one action, so the last one given wins: "--show-all --quit" leaves "quit".
            options.action = "showAllEditors";
        } else if (argument == "--quick-capture") {
            options.action = "quickCapture";
        } else if (argument == "--quit") {
            options.action = "quit";
        } else if (argument == "--version") {
            options.version = true;
        } else {
            return fail("glyphwick++: unknown option " + argument + "\n" + usage_text);
        }
    }
    return options;
}

std::string versionText() {
    return "glyphwick++ " + std::to_string(GWPP_VERSION_MAJOR) + "." +
           std::to_string(GWPP_VERSION_MINOR) + "." + std::to_string(GWPP_VERSION_PATCH);
}

} // namespace gwpp::gtk
