/*
 * Looks up the command before touching standard input, so a missing or unknown word fails at once
 * instead of waiting for a request. Read errors become the outcome without the handler being
 * called.
 */
#include "main/run.hpp"

#include "main/read_request.hpp"

#include <cstring>

namespace gwpp::main {

static constexpr std::string_view unknown_command = "Unknown gwpp-engine command.";

Outcome run(int argc, char** argv) {
    if (argc < 2) return {false, SecretString(unknown_command)};
    const Command* command = find_command({argv[1], std::strlen(argv[1])});
    if (!command) return {false, SecretString(unknown_command)};
    if (!command->reads_input) return command->serve(command->word, {});

    auto request = read_request();
    if (!request) return {false, SecretString(request.error())};
    return command->serve(command->word, *request);
}

} // namespace gwpp::main
