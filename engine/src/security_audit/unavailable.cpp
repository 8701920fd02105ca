// Placeholder until the audit lands: the command refuses honestly.
#include "security_audit/security_audit.hpp"
#include "wire/not_available.hpp"

namespace gwpp::security_audit {

Result<AuditReport> run_audit(const AuditRequest&) {
    return fail(std::string(command_not_available));
}

} // namespace gwpp::security_audit
