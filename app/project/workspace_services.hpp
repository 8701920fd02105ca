#pragma once
// The window's project and document services. Only their creation and the after-save step
// exist so far; the other services come with the project services.

#include "bridge/documents/document_encoding.hpp"
#include "platform/serial_queue.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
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

    // Whether a session document gets a local-history snapshot: never without a string id,
    // for "skipHistory" or "deferredDisk", or for a locked text; with `changed` given exactly
    // its ids, else every entry of a full persist and none of a delta.
    static bool shouldRecordHistory(const nlohmann::json& entry,
                                    const std::optional<std::set<std::string>>& changed,
                                    bool delta);
    // On queue(). Keeps no history yet.
    void recordHistorySnapshot(const std::string& source, const std::string& name,
                               const std::string& text, bool force);
};

} // namespace gwpp
