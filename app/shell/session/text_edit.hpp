#pragma once
// A long document's session text changes by an edit instead of crossing again in full: the page
// names the stretch of the text it sent before that it replaced, counted in UTF-16 units as the
// page counts, and the text now there.

#include <nlohmann/json.hpp>

namespace gwpp::session {

// Each sent entry's "textEdit" ({"from", "to", "insert", "length"}) becomes the "text" it makes
// of the stored entry of the same id: the stored text must be `length` units long and the
// stretch from..to must lie within it, on character boundaries. Throws
// AppError(corrupt_session_message) otherwise, or when nothing of that id is stored.
void applyTextEdits(nlohmann::json& sent, const nlohmann::json& stored);

} // namespace gwpp::session
