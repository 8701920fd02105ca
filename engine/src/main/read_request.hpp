#pragma once
// Standard input, read to its end into a wiping buffer and required to be UTF-8.

#include "common/result.hpp"
#include "main/request_buffer.hpp"

namespace gwpp::main {

// Failure: "Failed to read request: " and the system's text (or the UTF-8 sentence).
Result<RequestBuffer> read_request();

} // namespace gwpp::main
