#pragma once
// The desktop's clipboard, for plain text.

#include <string_view>

namespace gwpp::platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's contents with the text, every byte of it (a NUL included), and
    // keeps it available after the application quits. False when the clipboard refused it.
    virtual bool setText(std::string_view text) = 0;
};

} // namespace gwpp::platform
