#pragma once
// The progress panel on GTK: an undecorated, rounded, dark window, transient for its owner and
// modal to it (application-modal and centred on the screen without one).

#include "platform/progress_panel.hpp"

#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace gwpp::gtk {

std::unique_ptr<platform::ProgressPanel>
showProgressPanel(const platform::ProgressPanelContent& content, GtkWindow* owner,
                  std::function<void()> onCancel);

} // namespace gwpp::gtk
