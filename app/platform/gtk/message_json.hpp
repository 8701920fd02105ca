#pragma once
// The JSON text of page messages and replies. A document's text arrives in messages of
// megabytes, and a project search's reply carries every file's text: read or written
// character by character they would hold the window's thread long enough to stop typing.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace gwpp::gtk {

// The message's value, or null when the text is not valid JSON. Non-negative integers are
// unsigned, as nlohmann's own reader makes them.
nlohmann::json parseMessageJson(std::string_view text);

// The reply's compact text, as the library writer gives it; text that is not UTF-8 is written
// with replacement characters.
std::string replyJsonText(const nlohmann::json& value);

} // namespace gwpp::gtk
