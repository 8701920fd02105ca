#pragma once
// Modal alerts as GtkMessageDialog, over the window that has the focus.

#include "platform/alerts.hpp"

namespace gwpp::gtk {

class GtkMenus;

class GtkAlerts final : public platform::Alerts {
public:
    int runModal(const platform::AlertContent& alert) override;

    // Told when a panel runs, so that the menus are off meanwhile.
    GtkMenus* menus = nullptr;
};

} // namespace gwpp::gtk
