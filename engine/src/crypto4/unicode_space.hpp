#pragma once
// Unicode White_Space as the locked-file texts use it: trimming both ends and removing every
// white-space character. U+FEFF and U+200B are not white space.

#include "common/secret.hpp"

#include <string_view>

namespace gwpp::crypto4 {

std::string_view trim_space(std::string_view text);

// The text with every white-space character removed, in a wiping buffer (it may be a key).
SecretString remove_space(std::string_view text);

} // namespace gwpp::crypto4
