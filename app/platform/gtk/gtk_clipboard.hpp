/*
 * Declares desktop clipboard access for text, type names and raw forms; the class has no fields,
 * because offered content lives in copies handed to GTK.
 */
#pragma once
// The CLIPBOARD selection through GtkClipboard.

#include "platform/clipboard.hpp"

namespace gwpp::gtk {

class GtkDesktopClipboard final : public platform::Clipboard {
public:
    bool setText(std::string_view text) override;
    std::optional<std::string> text() override;
    std::vector<std::string> types() override;
    std::optional<std::string> data(const std::string& type) override;
    bool write(std::vector<platform::ClipboardData> representations) override;
};

} // namespace gwpp::gtk
