/*
 * Probes with newlocale whether the usual locale can be loaded, leaving the process's own locale
 * unchanged.
 */
#include "base/utf8_locale.hpp"

#include <clocale>
#include <locale.h>

namespace gwpp::base {

std::string utf8LocaleName() {
    if (locale_t probe = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", nullptr)) {
        ::freelocale(probe);
        return "en_US.UTF-8";
    }
    return "C.UTF-8";
}

} // namespace gwpp::base
