/*
 * Takes each new window id straight from the shared UUID maker.
 */
#include "shell/window_id.hpp"

#include "base/random_uuid.hpp"

namespace gwpp {

std::string newWindowId() {
    return base::upperCaseUuid();
}

} // namespace gwpp
