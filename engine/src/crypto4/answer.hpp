#pragma once
// The normalised secret answer: NFKC, then full lower case, then white-space runs collapsed
// to one space with none at either end. Kept fixed: any change would lock users out.

#include "common/secret.hpp"

#include <string_view>

namespace gwpp::crypto4 {

SecretString normalize_answer(std::string_view answer);

} // namespace gwpp::crypto4
