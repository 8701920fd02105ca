#pragma once
// The desktop's clipboard: plain text, and the typed representations of one item (images).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::platform {

// One form of the clipboard's item: a MIME type and its bytes.
struct ClipboardData {
    std::string type;
    std::string bytes;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's contents with the text, every byte of it (a NUL included), and
    // keeps it available after the application quits. False when the clipboard refused it.
    virtual bool setText(std::string_view text) = 0;
    // The clipboard's text; nothing when it offers none.
    virtual std::optional<std::string> text() = 0;
    // The MIME types the clipboard offers.
    virtual std::vector<std::string> types() = 0;
    // The bytes offered for the type; nothing when the owner gives none.
    virtual std::optional<std::string> data(const std::string& type) = 0;
    // Replaces the clipboard's contents, in one step, by these forms of one item. False when
    // the clipboard refused them (the previous contents may then be gone).
    virtual bool write(std::vector<ClipboardData> representations) = 0;
};

} // namespace gwpp::platform
