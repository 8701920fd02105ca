#pragma once
// A fresh random UUID in its standard upper-case text form, for hidden working names.

#include <string>

namespace gwpp::base {

std::string upperCaseUuid();

} // namespace gwpp::base
