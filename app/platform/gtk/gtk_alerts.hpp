#pragma once
// Modal alerts as GtkMessageDialog, over the window that has the focus.

#include "platform/alerts.hpp"

namespace gwpp::gtk {

class GtkAlerts final : public platform::Alerts {
public:
    int runModal(const platform::AlertContent& alert) override;
};

} // namespace gwpp::gtk
