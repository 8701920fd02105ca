#pragma once
// A long document's session text changes by an edit instead of crossing again in full: the page
// names the stretch of the text it sent before that it replaced, counted in UTF-16 units as the
// page counts, and the text now there.

#include <nlohmann/json.hpp>
#include <string>

namespace gwpp::session {

// The "text" of the entry of that id in a window session, or null.
const nlohmann::json* storedText(const nlohmann::json& session, const std::string& id);

// What an edit ({"from", "to", "insert", "length"}) makes of `text`: `text` must be `length`
// units long and from..to must lie within it, on character boundaries. Throws
// AppError(corrupt_session_message) otherwise.
std::string editedText(std::string text, const nlohmann::json& edit);

// Each sent entry's "textEdit" becomes the "text" editedText makes of the stored entry's text
// of the same id, and its "originalEdit" (a document saved since and typed on) the "original"
// made of that same stored text. Throws AppError(corrupt_session_message) when either does not
// fit, when nothing of that id is stored, or for an "originalEdit" without a "textEdit".
void applyTextEdits(nlohmann::json& sent, const nlohmann::json& stored);

} // namespace gwpp::session
