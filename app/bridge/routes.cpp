#include "bridge/routes.hpp"

#include "bridge/documents/document_actions.hpp"
#include "bridge/title_bar_action.hpp"

namespace gwpp {

// Rows stay in the order of the action table, so that an action served by two rows
// (one of which may decline) is tried in the right order. Each service adds its rows here.
static constexpr Route routes[] = {
    {"titlebarDragRegion", serveTitlebarDragRegion},
    {"open", serveOpen},
    {"pendingFiles", servePendingFiles},
    {"save", serveSave},
    {"takeTextPart", serveTakeTextPart},
    {"putTextPart", servePutTextPart},
};

std::span<const Route> bridgeRoutes() {
    return routes;
}

} // namespace gwpp
