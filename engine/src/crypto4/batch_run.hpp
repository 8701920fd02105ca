#pragma once
// The folder batch with its write calls given, so tests can make single writes fail.

#include "crypto4/atomic_write.hpp"
#include "crypto4/crypto4.hpp"

namespace gwpp::crypto4 {

Result<BatchReply> run_batch(const std::string& folder, const std::string& mode,
                             const SecretString& password, const std::vector<std::string>& paths,
                             const std::optional<RecoveryInput>& recovery,
                             const std::optional<ImageCardsByPath>& image_cards_by_path,
                             const std::optional<PersonalKeyLockInput>& personal_key,
                             const std::optional<SecretString>& private_key,
                             const WriteCalls& calls);

} // namespace gwpp::crypto4
