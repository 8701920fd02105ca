/*
 * Reads the stored lists of recent files and folders for the page, and hands a newly opened path
 * to the application to record.
 */
#include "bridge/recent_actions.hpp"

#include "shell/app.hpp"

namespace gwpp {

bool serveRecentItems(App& app, EditorContext&, const nlohmann::json&, const PageReply& reply) {
    reply.value({{"recentFiles", recentList(app.defaults, recent_files_key)},
                 {"recentFolders", recentList(app.defaults, recent_folders_key)}});
    return true;
}

bool serveRecordRecent(App& app, EditorContext&, const nlohmann::json& request,
                       const PageReply& reply) {
    const auto change = app.noteRecentPath(request);
    // The page gets only true on success; it must ask again for the lists.
    if (change)
        reply.value(true);
    else
        reply.error(change.error());
    return true;
}

} // namespace gwpp
