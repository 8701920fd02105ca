// The self-test's view of the locked-file engine. That engine is not yet part of this build,
// so the self-test reports that it could not lock.
#include "security_audit/self_test.hpp"

namespace gwpp::security_audit {

std::optional<LockedFileEngine> built_in_locked_file_engine() {
    return std::nullopt;
}

} // namespace gwpp::security_audit
