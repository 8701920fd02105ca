#pragma once
// Reads the JSON text of a page message. A document's text arrives in messages of megabytes;
// read character by character it would hold the window's thread long enough to stop typing.

#include <nlohmann/json.hpp>
#include <string_view>

namespace gwpp::gtk {

// The message's value, or null when the text is not valid JSON. Non-negative integers are
// unsigned, as nlohmann's own reader makes them.
nlohmann::json parseMessageJson(std::string_view text);

} // namespace gwpp::gtk
