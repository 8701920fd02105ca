#pragma once
// "exportPdf": checks the request, refuses a second export and too much text, and opens the
// save panel with a name made from the document's.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace gwpp {

class App;
class EditorContext;

inline constexpr const char* export_request_message =
    "Choose a document or selected text to export.";
inline constexpr std::size_t suggested_name_characters = 120;
inline constexpr std::size_t suggested_name_bytes = 221; // a name this long is cut further

// The last path component without its extension, first 120 characters, control characters
// made single spaces, under 221 bytes, else "Untitled"; then "-selection.pdf" or ".pdf".
std::string suggestedPdfName(std::string_view name, bool selection);

bool serveExportPdf(App& app, EditorContext& editor, const nlohmann::json& request,
                    const PageReply& reply);

} // namespace gwpp
