#pragma once
// The window's project and document services. Only their creation and the after-save step
// exist so far; the other services come with the project services.

#include "bridge/documents/document_encoding.hpp"
#include "platform/serial_queue.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace gwpp {

class WorkspaceServices {
public:
    // The one workspace queue shared by every window.
    static platform::SerialQueue& queue() {
        static platform::SerialQueue shared("workspace");
        return shared;
    }

    // On queue(): the history step before the write (it keeps no history yet), the atomic
    // write of the bytes to the destination (a symbolic link there is written through), then
    // the history and image-card steps after it. Throws AppError; a failure before or during
    // the write leaves the file as it was.
    void afterSave(bool skipHistory, const nlohmann::json& request, const std::string& destination,
                   std::optional<documents::DocumentEncoding> loadEncoding, std::string_view bytes,
                   std::string_view text);
};

} // namespace gwpp
