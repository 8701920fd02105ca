#pragma once
// The CLIPBOARD selection through GtkClipboard.

#include "platform/clipboard.hpp"

namespace gwpp::gtk {

class GtkTextClipboard final : public platform::Clipboard {
public:
    bool setText(std::string_view text) override;
};

} // namespace gwpp::gtk
