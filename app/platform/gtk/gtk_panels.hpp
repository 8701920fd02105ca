#pragma once
// Open and save panels as GtkFileChooserDialog, over the window that has the focus.

#include "platform/panels.hpp"

namespace gwpp::gtk {

class GtkMenus;

class GtkPanels final : public platform::Panels {
public:
    std::optional<std::vector<std::string>>
    runOpen(const platform::OpenPanelOptions& options) override;
    std::optional<std::string> runSave(const platform::SavePanelOptions& options) override;

    // Told when a panel runs, so that the menus are off meanwhile.
    GtkMenus* menus = nullptr;
};

} // namespace gwpp::gtk
