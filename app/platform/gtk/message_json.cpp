/*
 * Wraps the shared JSON reader and writer so that callers get a value or text even when those
 * fail.
 */
#include "platform/gtk/message_json.hpp"

#include "bridge/documents/json_reader.hpp"
#include "bridge/documents/json_text.hpp"

namespace gwpp::gtk {

nlohmann::json parseMessageJson(std::string_view text) {
    return documents::parseJsonText(text).value_or(nullptr);
}

std::string replyJsonText(const nlohmann::json& value) {
    if (auto text = documents::jsonText(value)) return std::move(*text);
    // A plain dump() would throw on invalid UTF-8.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace gwpp::gtk
