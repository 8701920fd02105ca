#pragma once
// Hands a URI to the user's default application for its scheme. Never through a shell.

#include <optional>
#include <string>

namespace gwpp::platform {

class Window;

class UriOpener {
public:
    virtual ~UriOpener() = default;
    // The scheme, lower-cased, when the text parses as an absolute URI; else nothing.
    virtual std::optional<std::string> schemeOf(const std::string& uri) const = 0;
    // Opens the URI unchanged over `parent` (may be null). False when nothing could open it.
    virtual bool open(const std::string& uri, Window* parent) = 0;
};

} // namespace gwpp::platform
