/*
 * Delegates to the shared digest helper, which returns the hex form.
 */
#include "text_key.hpp"

#include "base/digest.hpp"

namespace gwpp::documents {

std::string sha256Hex(std::string_view text) {
    return base::hexDigestOf(base::DigestKind::sha256, text);
}

} // namespace gwpp::documents
