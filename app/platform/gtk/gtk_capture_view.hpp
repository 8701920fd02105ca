#pragma once
// The quick capture panel on GTK: a utility window of its own (kept above the others on X11;
// Wayland has no such request), dark, with a cream note area and a scroller drawn by CSS.

#include "platform/capture_view.hpp"

#include <memory>

namespace gwpp::gtk {

std::unique_ptr<platform::CaptureView>
makeGtkCaptureView(const platform::CaptureViewContent& content,
                   platform::CaptureViewDelegate& delegate);

} // namespace gwpp::gtk
