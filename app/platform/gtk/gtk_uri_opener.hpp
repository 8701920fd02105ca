#pragma once
// URIs parsed with GUri and opened with the desktop's default handler.

#include "platform/uri_opener.hpp"

namespace gwpp::gtk {

class GtkUriOpener final : public platform::UriOpener {
public:
    std::optional<std::string> schemeOf(const std::string& uri) const override;
    bool open(const std::string& uri, platform::Window* parent) override;
};

} // namespace gwpp::gtk
