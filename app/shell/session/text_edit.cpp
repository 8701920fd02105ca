/*
 * Rebuilds full document texts from small edits against the stored session. For each sent entry
 * that carries an edit, the stored text of the same id is looked up, the edit's UTF-16 counts are
 * turned into UTF-8 byte offsets, and the stretch between them is replaced. Anything that does not
 * fit ends in the same corrupt-session error, so a mismatched edit never yields a guessed text.
 */
#include "shell/session/text_edit.hpp"

#include "base/app_error.hpp"
#include "shell/session/session_files.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace gwpp::session {

using nlohmann::json;

namespace {

[[noreturn]] void corrupt() {
    throw AppError(corrupt_session_message);
}

// A missing, negative, fractional or non-numeric count is refused here, so callers work with plain
// unsigned values.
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

// One unit for a byte that begins a character, two for one that begins a four-byte one.
constexpr std::size_t unitsBegunBy(unsigned char byte) {
    // A byte of the form 10xxxxxx continues a character and adds 0. So "é" (C3 A9) gives 1 + 0 = 1
    // unit, and an emoji (F0 and three continuation bytes) gives 2 + 0 + 0 + 0 = 2, its surrogate
    // pair.
    return static_cast<std::size_t>((byte & 0xC0) != 0x80) + (byte >= 0xF0);
}

std::size_t unitsOf(std::string_view bytes) {
    std::size_t units = 0, at = 0;
    // Eight ASCII bytes at once: most text is.
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        // The mask tests the top bit of each byte at once, so byte order does not matter. If one
        // is set, the eight bytes are counted singly.
        if ((word & 0x8080808080808080ULL) == 0)
            units += 8;
        else
            for (std::size_t k = at; k < at + 8; ++k)
                units += unitsBegunBy(static_cast<unsigned char>(bytes[k]));
    }
    for (; at < bytes.size(); ++at)
        units += unitsBegunBy(static_cast<unsigned char>(bytes[at]));
    return units;
}

Offsets offsetsOf(std::string_view text, std::size_t from, std::size_t to) {
    // Texts are megabytes long: only the pieces where a count falls are read character by
    // character.
    constexpr std::size_t piece_bytes = 4096;
    Offsets found;
    std::size_t units = 0;
    for (std::size_t start = 0; start < text.size(); start += piece_bytes) {
        const auto piece = text.substr(start, piece_bytes);
        const std::size_t last = units + unitsOf(piece);
        // The lower bound must be inclusive: a count equal to the units before this piece belongs
        // to the first character that begins in it, perhaps after continuation bytes left over
        // from the piece before.
        const auto within = [&](std::size_t count) { return count >= units && count <= last; };
        if (!within(from) && !within(to)) {
            units = last;
            continue;
        }
        for (std::size_t at = 0; at < piece.size(); ++at) {
            const auto byte = static_cast<unsigned char>(piece[at]);
            if ((byte & 0xC0) == 0x80) continue;
            // In "a😀b" the characters begin at units 0, 1 and 3, bytes 0, 1 and 5. A count of 2
            // equals none of them, so its offset stays empty.
            if (units == from) found.from = start + at;
            if (units == to) found.to = start + at;
            units += unitsBegunBy(byte);
        }
    }
    // No character begins at the very end, so a count equal to the whole length is settled here;
    // this also covers empty text.
    if (units == from) found.from = text.size();
    if (units == to) found.to = text.size();
    found.units = units;
    return found;
}

} // namespace

// The first entry with the id decides, even if its text is missing or not a string. The pointer
// refers into the stored json and lasts only as long as that value is unchanged.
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

std::string editedText(std::string text, const json& edit) {
    if (!edit.is_object()) corrupt();
    const auto insert = edit.find("insert");
    if (insert == edit.end() || !insert->is_string()) corrupt();
    const std::size_t from = unitsAt(edit, "from"), to = unitsAt(edit, "to");
    const auto offsets = offsetsOf(text, from, to);
    // The length shows whether both sides mean the same text. With "aé😀b" (5 units), from 2 to 4
    // maps to bytes 3 to 7, and inserting "x" gives "aéxb". Refusing from > to keeps the
    // subtraction below from wrapping around.
    if (offsets.units != unitsAt(edit, "length") || from > to || !offsets.from || !offsets.to)
        corrupt();
    text.replace(*offsets.from, *offsets.to - *offsets.from, insert->get_ref<const std::string&>());
    return text;
}

// Entries are changed in place one after another, so those before a refused entry have already
// been rewritten when the exception leaves.
void applyTextEdits(json& sent, const json& stored) {
    const auto docs = sent.find("docs");
    if (docs == sent.end() || !docs->is_array()) return;
    for (auto& doc : *docs) {
        if (!doc.is_object()) continue;
        const auto edit = doc.find("textEdit");
        const auto originalEdit = doc.find("originalEdit");
        if (edit == doc.end() && originalEdit == doc.end()) continue;
        const auto id = doc.find("id");
        if (edit == doc.end() || doc.contains("text") || id == doc.end() || !id->is_string())
            corrupt();
        const json* base = storedText(stored, id->get<std::string>());
        if (!base) corrupt();
        if (originalEdit != doc.end()) {
            if (doc.contains("original") || doc.contains("originalSameAsText")) corrupt();
            // The new text is complete before the key is erased, because the edit is read from
            // that very key.
            std::string original = editedText(base->get_ref<const std::string&>(), *originalEdit);
            doc.erase("originalEdit");
            doc["original"] = std::move(original);
        }
        // Starts again from the stored text, not from the original just made, since both edits
        // count in the stored text's units.
        std::string result = editedText(base->get_ref<const std::string&>(), doc.at("textEdit"));
        doc.erase("textEdit");
        doc["text"] = std::move(result);
    }
}

} // namespace gwpp::session
