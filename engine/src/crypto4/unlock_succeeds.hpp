#pragma once
// Unlock with no private key, for checks that only need to know whether a file opens.

#include "common/result.hpp"
#include "common/secret.hpp"

namespace gwpp::crypto4 {

// The unlocked text (image cards dropped) or the failure sentence.
Result<SecretString> unlock_succeeds(const SecretString& text, const SecretString& password);

} // namespace gwpp::crypto4
