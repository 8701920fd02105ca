#pragma once
// The secret recovery envelope: the file's password sealed in the four layers under keys
// from the normalised answer and a random recovery vault key wrapped to the file's key.

#include "common/result.hpp"
#include "common/secret.hpp"
#include "crypto4/personal_key.hpp"

#include <string_view>
#include <vector>

namespace gwpp::crypto4 {

// With a personal key (and its digest) the envelope is tagged for it, else it is sealed to
// the application public key.
Result<std::vector<unsigned char>> build_recovery_envelope(std::string_view question,
                                                           std::string_view answer,
                                                           std::string_view password,
                                                           const PersonalKey* personal_key);

// Finds the envelope of a locked text and opens it with the answer: the file's password.
Result<SecretString> recover_password(std::string_view locked_text, std::string_view answer,
                                      std::string_view private_key_text);

} // namespace gwpp::crypto4
