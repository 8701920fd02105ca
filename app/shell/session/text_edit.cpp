#include "shell/session/text_edit.hpp"

#include "base/app_error.hpp"
#include "shell/session/session_files.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace gwpp::session {

using nlohmann::json;

namespace {

[[noreturn]] void corrupt() {
    throw AppError(corrupt_session_message);
}

std::size_t unitsAt(const json& edit, const char* key) {
    const auto found = edit.find(key);
    if (found == edit.end() || !found->is_number_unsigned()) corrupt();
    return found->get<std::size_t>();
}

// Byte offsets of two UTF-16 unit counts, and the text's length in units; a count that falls
// inside a character has no offset.
struct Offsets {
    std::optional<std::size_t> from;
    std::optional<std::size_t> to;
    std::size_t units = 0;
};

Offsets offsetsOf(std::string_view text, std::size_t from, std::size_t to) {
    Offsets found;
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte & 0xC0) == 0x80) continue;
        if (units == from) found.from = at;
        if (units == to) found.to = at;
        units += byte >= 0xF0 ? 2 : 1;
    }
    if (units == from) found.from = text.size();
    if (units == to) found.to = text.size();
    found.units = units;
    return found;
}

const json* storedText(const json& stored, const std::string& id) {
    const auto docs = stored.find("docs");
    if (docs == stored.end() || !docs->is_array()) return nullptr;
    for (const auto& doc : *docs) {
        const auto own = doc.find("id");
        if (own == doc.end() || !own->is_string() || own->get_ref<const std::string&>() != id)
            continue;
        const auto text = doc.find("text");
        return text != doc.end() && text->is_string() ? &*text : nullptr;
    }
    return nullptr;
}

} // namespace

void applyTextEdits(json& sent, const json& stored) {
    const auto docs = sent.find("docs");
    if (docs == sent.end() || !docs->is_array()) return;
    for (auto& doc : *docs) {
        if (!doc.is_object()) continue;
        const auto edit = doc.find("textEdit");
        if (edit == doc.end()) continue;
        const auto id = doc.find("id");
        if (!edit->is_object() || doc.contains("text") || id == doc.end() || !id->is_string())
            corrupt();
        const auto insert = edit->find("insert");
        if (insert == edit->end() || !insert->is_string()) corrupt();
        const json* base = storedText(stored, id->get<std::string>());
        if (!base) corrupt();
        const std::size_t from = unitsAt(*edit, "from"), to = unitsAt(*edit, "to");
        const auto& text = base->get_ref<const std::string&>();
        const auto offsets = offsetsOf(text, from, to);
        if (offsets.units != unitsAt(*edit, "length") || from > to || !offsets.from || !offsets.to)
            corrupt();
        const auto& inserted = insert->get_ref<const std::string&>();
        std::string result;
        result.reserve(text.size() - (*offsets.to - *offsets.from) + inserted.size());
        result.append(text, 0, *offsets.from).append(inserted).append(text, *offsets.to);
        doc.erase("textEdit");
        doc["text"] = std::move(result);
    }
}

} // namespace gwpp::session
