#pragma once
// A pseudo-terminal pair, both sides close-on-exec from birth (other threads spawn meanwhile).

#include "base/result.hpp"
#include "project/coding_start.hpp"

namespace gwpp::coding {

struct TerminalPair {
    int primary = -1;
    int secondary = -1;
};

// Failure messages carry the system's text; nothing stays open on failure.
Result<TerminalPair> openTerminalPair(TerminalSize size);

} // namespace gwpp::coding
