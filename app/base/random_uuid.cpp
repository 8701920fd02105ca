/*
 * Formats a random libuuid identifier as upper-case text.
 */
#include "base/random_uuid.hpp"

#include <uuid/uuid.h>

namespace gwpp::base {

std::string upperCaseUuid() {
    uuid_t id;
    uuid_generate_random(id);
    // Room for 36 characters and the closing NUL.
    char text[37];
    uuid_unparse_upper(id, text);
    return text;
}

} // namespace gwpp::base
