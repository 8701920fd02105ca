#pragma once
// Open and save panels as GtkFileChooserDialog, over the window that has the focus or the
// given owner, and the progress panel.

#include "platform/panels.hpp"

namespace gwpp::gtk {

class GtkMenus;

class GtkPanels final : public platform::Panels {
public:
    std::optional<std::vector<std::string>>
    runOpen(const platform::OpenPanelOptions& options) override;
    std::optional<std::string> runSave(const platform::SavePanelOptions& options) override;
    std::shared_ptr<platform::OpenedPanel> beginSave(const platform::SavePanelOptions& options,
                                                     platform::Window* owner,
                                                     platform::SaveCompletion done) override;
    std::unique_ptr<platform::ProgressPanel>
    showProgress(const platform::ProgressPanelContent& content, platform::Window* owner,
                 std::function<void()> onCancel) override;

    // Told when a panel runs, so that the menus are off meanwhile.
    GtkMenus* menus = nullptr;
};

} // namespace gwpp::gtk
