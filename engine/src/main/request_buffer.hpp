#pragma once
// The request text as read from standard input: every block it ever occupied, spare capacity
// included, is wiped when it is freed. Growth leaves bytes unset, so reading a large request
// costs no zero-filling pass.

#include "common/secret.hpp"

#include <vector>

namespace gwpp {

using RequestBuffer = std::vector<char, UnsetWipingAllocator<char>>;

} // namespace gwpp
