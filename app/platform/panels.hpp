#pragma once
// Open and save panels and progress panels. A modal panel runs a nested main loop until it is
// answered; a begun one answers through its completion.

#include "platform/progress_panel.hpp"

#include <functional>
#include <memory>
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
    // A line of text above the file list; none when empty.
    std::string message = {};
    // Where the panel starts; its own choice when empty.
    std::string startFolder = {};
    bool showHidden = false;
    bool canCreateFolders = false;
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
    // The accept button's text; empty leaves "Save".
    std::string acceptLabel = {};
    // The folder the panel starts in; empty leaves the panel's own choice.
    std::string folder = {};
};

class Window;

// A panel that is open while the main loop goes on.
class OpenedPanel {
public:
    virtual ~OpenedPanel() = default;
    // Dismisses the panel as the user's Cancel would: its completion runs with nothing.
    virtual void cancel() = 0;
};

using SaveCompletion = std::function<void(std::optional<std::string> path)>;

class Panels {
public:
    virtual ~Panels() = default;
    // The chosen files in the panel's order, or nothing when it is cancelled.
    virtual std::optional<std::vector<std::string>> runOpen(const OpenPanelOptions& options) = 0;
    // The chosen path, or nothing when it is cancelled or confirmed without one.
    virtual std::optional<std::string> runSave(const SavePanelOptions& options) = 0;
    // A save panel over owner (or on its own) that does not wait; done runs once, on the main
    // thread, when it closes.
    virtual std::shared_ptr<OpenedPanel> beginSave(const SavePanelOptions& options, Window* owner,
                                                   SaveCompletion done) = 0;
    // Shows a progress panel; onCancel runs on the main thread for Cancel, Escape or a close.
    virtual std::unique_ptr<ProgressPanel> showProgress(const ProgressPanelContent& content,
                                                        Window* owner,
                                                        std::function<void()> onCancel) = 0;
};

} // namespace gwpp::platform
