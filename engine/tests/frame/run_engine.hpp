#pragma once
// Runs the built gwpp-engine as a child process, as the application does, and collects what
// it leaves behind. Stops waiting (and kills the child) after a deadline so that a frame that
// waits on its input fails the test instead of hanging it.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gwpp::testing {

struct EngineRun {
    int status = -1; // exit status, or -1 when killed
    int signal = 0;  // the signal that ended it, if any
    bool timed_out = false;
    std::string out;
    std::string err;
};

struct EngineInput {
    EngineInput() = default;
    EngineInput(std::string piped, bool keep_pipe_open = false)
        : bytes(std::move(piped)), keep_open(keep_pipe_open) {}

    std::string bytes;
    bool keep_open = false;          // write the bytes but never close the pipe
    std::optional<std::string> file; // stdin from this file instead of a pipe
    long file_offset = 0;            // where in that file stdin stands at the start
    bool close_stdout = false;       // the reader of stdout is gone before the reply
    long address_space_limit = 0;    // bytes, 0 for none
};

EngineRun run_engine(const std::vector<std::string>& args, const EngineInput& input = {});
// The same with another copy of the program.
EngineRun run_engine_at(const std::string& program, const std::vector<std::string>& args,
                        const EngineInput& input = {});

} // namespace gwpp::testing
