#pragma once
// The window's project and document services. Their state is touched only on the one
// workspace queue that every window shares.

#include "base/file_reading.hpp"
#include "bridge/documents/card_records.hpp"
#include "bridge/documents/document_encoding.hpp"
#include "platform/file_manager.hpp"
#include "platform/serial_queue.hpp"
#include "project/local_history.hpp"
#include "project/project_roots.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace gwpp {

inline constexpr const char* unknown_workspace_action = "Unknown workspace action";

// What the queued actions use besides the project: the desktop's Trash, the card store and
// the window's Local History.
struct WorkspaceTools {
    platform::FileManager& files;
    documents::CardRecords* cards = nullptr;
    project::LocalHistory* history = nullptr;
};

class WorkspaceServices {
public:
    // Local History in the support folder's "History".
    WorkspaceServices();

    // The one workspace queue shared by every window.
    static platform::SerialQueue& queue() {
        static platform::SerialQueue shared("workspace");
        return shared;
    }

    // Local History's own queue: snapshots of long texts are written there after a save or
    // session save has answered, so they never hold the workspace queue. A workspace task
    // that uses the history runs that part on it (sync), after the snapshots queued before.
    static platform::SerialQueue& historyQueue() {
        static platform::SerialQueue shared("history");
        return shared;
    }

    // Whether the name is one of the queued workspace actions that exist (exact comparison).
    static bool isQueuedAction(std::string_view action);

    // On queue(): runs one queued action for this project and returns its reply value; throws
    // AppError with the user's sentence.
    static nlohmann::json handle(project::ProjectRoots& project, std::string_view action,
                                 const nlohmann::json& request, const WorkspaceTools& tools);

    // Shared with the queued tasks, which outlive no window but may outlive a call.
    const std::shared_ptr<project::ProjectRoots>& project() const { return project_; }

    // On queue(): the first root while it can still be opened.
    std::optional<std::string> checkRoots() const { return project::firstOpenRoot(*project_); }

    // Shared with the queued tasks like the project; touched on historyQueue() only.
    const std::shared_ptr<project::LocalHistory>& history() const { return history_; }

    // What a save leaves for the history once it has answered: the file's bytes before the
    // write with the encoding it was loaded in (decoded only then, off the save's path), and
    // whether the saved text is kept too.
    struct SaveSnapshots {
        std::string key;
        std::string name;
        std::optional<std::string> oldBytes;
        // Or the old file itself, open, read only then.
        base::FileHandle oldFile;
        std::optional<documents::DocumentEncoding> oldEncoding;
        bool savedText = false;
    };

    // On queue(): the history steps before the write (carry-over from "historyKey" on
    // historyQueue(), the store folder for a snapshot of the old text), the atomic write of the
    // bytes to the destination (a symbolic link there is written through), then the image-card step
    // after it. `oldBytes` are the destination's bytes when the caller read them already. A locked
    // text gets no snapshot and carries nothing over. Throws AppError; a failure before or during
    // the write leaves the file as it was. The snapshots themselves are left to recordSnapshots.
    static SaveSnapshots afterSave(project::LocalHistory& history, documents::CardRecords* cards,
                                   bool skipHistory, const nlohmann::json& request,
                                   const std::string& destination,
                                   std::optional<documents::DocumentEncoding> loadEncoding,
                                   std::string_view bytes, const std::string& text,
                                   std::optional<std::string> oldBytes = std::nullopt,
                                   base::FileHandle oldFile = base::FileHandle());

    // On historyQueue(), after the save answered: the old text's snapshot (when its bytes
    // decode), then the saved text's. A failure here no longer concerns the save, which is written
    // and answered.
    static void recordSnapshots(project::LocalHistory& history, const SaveSnapshots& snapshots,
                                const std::string& text) noexcept;

    // Whether a session document gets a local-history snapshot: never without a string id,
    // for "skipHistory" or "deferredDisk", or for a locked text; with `changed` given exactly
    // its ids, else every entry of a full persist and none of a delta.
    static bool shouldRecordHistory(const nlohmann::json& entry,
                                    const std::optional<std::set<std::string>>& changed,
                                    bool delta);

private:
    std::shared_ptr<project::ProjectRoots> project_ = std::make_shared<project::ProjectRoots>();
    std::shared_ptr<project::LocalHistory> history_;
};

} // namespace gwpp
