#include "shell/window_id.hpp"

#include <uuid/uuid.h>

namespace gwpp {

std::string newWindowId() {
    uuid_t id;
    uuid_generate_random(id);
    char text[37];
    uuid_unparse_upper(id, text);
    return text;
}

} // namespace gwpp
