/*
 * Turns a document name into a base and an extension that fit in a file name, and builds numbered
 * part names from them. Unsafe characters are replaced before the name is split, and both pieces
 * are cut to their byte budgets last, so that a long extension can't use up the room of the base.
 * The cut relies on valid UTF-8.
 */
#include "tools/split_file/part_names.hpp"

#include <algorithm>

namespace gwpp::split_file {

namespace {

// The byte length of the UTF-8 scalar that starts with lead (the text is valid UTF-8).
std::size_t scalarLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    return 2;
}

std::size_t digits(std::size_t value) {
    std::size_t count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

} // namespace

std::string fileNameSafe(std::string_view text) {
    std::string safe(text);
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == ':' || c == '\\') c = '_';
    }
    return safe;
}

std::string_view prefixWithinBytes(std::string_view text, std::size_t budget) {
    std::size_t used = 0;
    while (used < text.size()) {
        const std::size_t next = scalarLength(static_cast<unsigned char>(text[used]));
        // The scalar is taken whole or not at all: "a" and a 4-byte scalar with a budget of 4 give
        // 1 + 4 = 5, so only "a" is kept.
        if (used + next > budget || used + next > text.size()) break;
        used += next;
    }
    return text.substr(0, used);
}

PartName partNameOf(std::string_view documentName) {
    const auto slash = documentName.rfind('/');
    std::string name = fileNameSafe(
        slash == std::string_view::npos ? documentName : documentName.substr(slash + 1));
    // A name such as "dir/" has nothing after its slash and ends up here too.
    if (name.empty() || name == "." || name == "..") name = untitled_name;
    const auto dot = name.rfind('.');
    std::string_view base = name;
    std::string_view extension;
    if (dot != std::string::npos && dot != 0 && dot != name.size() - 1) {
        base = std::string_view(name).substr(0, dot);
        extension = std::string_view(name).substr(dot);
    }
    // base and extension are views into the local name, so they are copied into strings before it
    // goes away.
    return {std::string(prefixWithinBytes(base, max_base_bytes)),
            std::string(prefixWithinBytes(extension, max_extension_bytes))};
}

std::string partFileName(const PartName& name, std::size_t number, std::size_t count) {
    const std::size_t width = std::max<std::size_t>(3, digits(count));
    std::string padded = std::to_string(number);
    // The min keeps the unsigned subtraction from wrapping when the number is already wider than
    // width. For 7 of 1234 it inserts 4 - 1 = 3 zeros.
    padded.insert(0, width - std::min(width, padded.size()), '0');
    return name.base + std::string(part_infix) + padded + name.extension;
}

} // namespace gwpp::split_file
