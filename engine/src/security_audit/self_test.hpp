#pragma once
// The audit's self-test of the locked-file engine: lock, unlock, wrong password, recovery,
// false answer and a tampered file, all in memory.

#include "common/result.hpp"
#include "common/secret.hpp"
#include "security_audit/report_types.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gwpp::security_audit {

// What the self-test uses of the locked-file engine; tests put doubles in its place.
struct LockedFileEngine {
    // text, password, recovery question, recovery answer -> locked text
    std::function<Result<std::string>(const SecretString&, const SecretString&, const std::string&,
                                      const SecretString&)>
        lock;
    // locked text, password -> plaintext
    std::function<Result<SecretString>(const std::string&, const SecretString&)> unlock;
    // locked text, recovery answer -> plaintext
    std::function<Result<SecretString>(const std::string&, const SecretString&)> recover;
    // text, password -> whether it unlocks
    std::function<bool(const std::string&, const SecretString&)> unlock_succeeds;
};

// The locked-file engine of this build.
LockedFileEngine built_in_locked_file_engine();

// "crypto4-core" and "crypto4-recovery", or the single "crypto4-core" failure of a failed lock.
std::vector<AuditCheck> self_test(const LockedFileEngine& engine);

// The locked text with the first character of its third line from the end changed, or none
// when it has 6 lines or fewer or that line is empty.
std::optional<std::string> tampered(const std::string& locked);

} // namespace gwpp::security_audit
