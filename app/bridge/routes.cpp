#include "bridge/routes.hpp"

#include "bridge/documents/document_actions.hpp"
#include "bridge/title_bar_action.hpp"
#include "bridge/workspace_routes.hpp"

namespace gwpp {

// Rows stay in the order of the action table, so that an action served by two rows
// (one of which may decline) is tried in the right order. Each service adds its rows here.
static constexpr Route routes[] = {
    {"titlebarDragRegion", serveTitlebarDragRegion},
    {"open", serveOpen},
    {"pendingFiles", servePendingFiles},
    {"save", serveSave},
    {"openProject", serveOpenProject},
    {"revealFile", serveWorkspaceFileAction},
    {"saveWorkspace", serveWorkspaceFileAction},
    {"openWorkspace", serveWorkspaceFileAction},
    {"projectSet", serveWorkspaceAction},
    {"clearProject", serveWorkspaceAction},
    {"projectList", serveWorkspaceAction},
    {"projectIndex", serveWorkspaceAction},
    {"projectRead", serveWorkspaceAction},
    {"renameFile", serveWorkspaceAction},
    {"deleteFile", serveWorkspaceAction},
    {"inspectFiles", serveWorkspaceAction},
    {"openPaths", serveWorkspaceAction},
    {"purgeImageCards", serveWorkspaceAction},
};

std::span<const Route> bridgeRoutes() {
    return routes;
}

} // namespace gwpp
