#pragma once
// One run of an engine program: the command word as its only argument, the request on its
// standard input, both outputs collected whole.

#include "base/result.hpp"
#include "base/wiping_allocator.hpp"

#include <string>

namespace gwpp::engine {

struct EngineRun {
    int waitStatus = 0;
    std::string output;
    std::string errors;
};

// Writes the request while draining both outputs at once, so neither side can fill a pipe
// and wait for the other; then waits for the program to end. The request is zeroed in place
// once it was written (or could not be). Fails only when the program cannot be started.
Result<EngineRun> runEngineProcess(const std::string& engine, const std::string& command,
                                   base::WipedBytes& request);

} // namespace gwpp::engine
