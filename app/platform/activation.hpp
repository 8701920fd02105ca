#pragma once
// What lets a window take the focus at the user's request: the request's X11 event time or
// its Wayland activation token; with neither, the window asks as of now.

#include <cstdint>
#include <string>

namespace gwpp::platform {

struct Activation {
    std::uint32_t time = 0;
    std::string token;
};

} // namespace gwpp::platform
