/*
 * Builds a window title from its position and, when the session yields one, the active document's
 * name. A malformed session is no error: the title then ends after the number. Position 2 with
 * "a.txt" active gives "Glyphwick++ Window 2 — a.txt".
 */
#include "shell/window_title.hpp"

#include <optional>

namespace gwpp {

static std::optional<std::string> activeDocumentName(const nlohmann::json& session) {
    if (!session.is_object()) return std::nullopt;
    const auto docs = session.find("docs");
    if (docs == session.end() || !docs->is_array()) return std::nullopt;
    for (const auto& doc : *docs)
        if (!doc.is_object()) return std::nullopt; // "docs" counts only as a list of maps
    std::optional<std::string> active;
    if (const auto found = session.find("active"); found != session.end() && found->is_string())
        active = found->get<std::string>();
    for (const auto& doc : *docs) {
        const auto id = doc.find("id");
        const bool hasStringId = id != doc.end() && id->is_string();
        // An entry without a string id matches only when the session has no string "active"
        // either.
        const bool matches = hasStringId ? (active && *active == id->get<std::string>()) : !active;
        if (!matches) continue;
        // The first match settles it: if it has no string name, later entries are not tried.
        const auto name = doc.find("name");
        if (name != doc.end() && name->is_string()) return name->get<std::string>();
        return std::nullopt;
    }
    return std::nullopt;
}

std::string windowTitle(std::size_t position, const nlohmann::json& session) {
    std::string title = window_title_prefix + std::to_string(position);
    if (const auto name = activeDocumentName(session)) title += window_title_separator + *name;
    return title;
}

} // namespace gwpp
