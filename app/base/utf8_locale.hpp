#pragma once
// The locale to give a child program that has none: the usual one only where it is installed,
// as a shell would otherwise fall back to plain ASCII.

#include <string>

namespace gwpp::base {

// "en_US.UTF-8" when installed, else "C.UTF-8".
std::string utf8LocaleName();

} // namespace gwpp::base
