#pragma once
// The program's command line: files to open, and the options the GTK backend knows. Read
// before the application registers, since automation changes how it registers.

#include "base/result.hpp"

#include <string>
#include <vector>

namespace gwpp::gtk {

inline constexpr const char* usage_text =
    "Usage: glyphwick++ [--automation | --show-all | --quick-capture | --quit] [--] [FILE...]";
inline constexpr const char* help_text =
    "Usage: glyphwick++ [--automation | --show-all | --quick-capture | --quit] [--] [FILE...]\n"
    "Opens the files in an editor window; FILE:LINE opens FILE at that line.\n"
    "\n"
    "  --automation  allow a WebDriver server (WebKitWebDriver) to drive the application;\n"
    "                the run is then an instance of its own, not shared with other runs\n"
    "  --show-all    show every editor window of the running application\n"
    "  --quick-capture\n"
    "                open the Quick Capture panel (starting the application if needed)\n"
    "  --quit        quit the running application\n"
    "  -h, --help    show this text\n"
    "  --version     show the version\n"
    "  --            every later argument is a file, even when it starts with -\n";

struct LaunchOptions {
    bool automation = false;
    bool help = false;
    bool version = false;
    // An action of the running application to run there ("showAllEditors", "quickCapture",
    // "quit").
    std::string action;
    std::vector<std::string> files;
};

// The options, or the refusal of an argument no run understands (for standard error, the
// usage line included).
Result<LaunchOptions> parseLaunchOptions(const std::vector<std::string>& arguments);

// What --version prints: "glyphwick++ 1.0.0".
std::string versionText();

} // namespace gwpp::gtk
