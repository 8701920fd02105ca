#include "bridge/routes.hpp"

namespace gwpp {

// Rows stay in the order of the action table, so that an action served by two rows
// (one of which may decline) is tried in the right order. Each service adds its rows here.
static constexpr Route routes[] = {
    {"", nullptr}, // placeholder: never matches, since an action name is never empty here
};

std::span<const Route> bridgeRoutes() {
    return routes;
}

} // namespace gwpp
