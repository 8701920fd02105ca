#pragma once
// One request per process: the command word, the request, the handler, the outcome.

#include "main/command_table.hpp"

namespace gwpp::main {

// The request text is wiped and freed before this returns, on every path.
Outcome run(int argc, char** argv);

} // namespace gwpp::main
