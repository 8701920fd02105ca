#pragma once
// The fifteen command words, what each reads and how it is served.

#include "common/secret.hpp"

#include <optional>
#include <span>
#include <string_view>

namespace gwpp::main {

// The reply text (status 0) or one error sentence (status 1).
struct Outcome {
    bool ok = false;
    SecretString text;
};

struct Command {
    std::string_view word;
    bool reads_input;
    // Given the request buffer (empty when the command reads none), which it may rewrite.
    Outcome (*serve)(std::string_view word, std::span<char> request);
};

// Exact match: same length, same bytes.
const Command* find_command(std::string_view word);

} // namespace gwpp::main
