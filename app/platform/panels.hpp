#pragma once
// Modal open and save panels. A modal panel runs a nested main loop until it is answered.

#include <optional>
#include <string>
#include <vector>

namespace gwpp::platform {

// An empty title leaves the panel's own ("Open", "Save").
struct OpenPanelOptions {
    bool multipleSelection = false;
    std::string title;
    // Folders are chosen instead of files.
    bool folders = false;
    // Only JSON files are offered.
    bool jsonOnly = false;
    // The accept button's text; empty leaves "Open".
    std::string acceptLabel = {};
    // Plain text shown above the files; empty shows none.
    std::string message = {};
};

// A choice of file types in a panel: its name, MIME types and name patterns.
struct FileFilter {
    std::string name;
    std::vector<std::string> mimeTypes;
    std::vector<std::string> patterns;
};

// A save panel may create folders and asks before replacing an existing file.
struct SavePanelOptions {
    std::string suggestedName;
    std::string title;
    bool jsonOnly = false;
    // Offered in this order, the first one chosen.
    std::vector<FileFilter> filters = {};
};

class Panels {
public:
    virtual ~Panels() = default;
    // The chosen files in the panel's order, or nothing when it is cancelled.
    virtual std::optional<std::vector<std::string>> runOpen(const OpenPanelOptions& options) = 0;
    // The chosen path, or nothing when it is cancelled or confirmed without one.
    virtual std::optional<std::string> runSave(const SavePanelOptions& options) = 0;
};

} // namespace gwpp::platform
