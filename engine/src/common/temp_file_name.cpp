/*
 * Shortens only the middle part to fit the limit, stepping back from the cut while it would fall
 * inside a UTF-8 character.
 */
#include "common/temp_file_name.hpp"

namespace gwpp {

static bool continues_a_character(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

std::string temporary_file_name(std::string_view prefix, std::string_view name,
                                std::string_view suffix) {
    const std::size_t fixed = prefix.size() + suffix.size();
    const std::size_t room = fixed < max_file_name_bytes ? max_file_name_bytes - fixed : 0;
    if (name.size() > room) {
        std::size_t cut = room;
        // With room 10 and a three-byte character at bytes 8 to 10, name[10] continues it, so the
        // cut moves back to 8.
        while (cut > 0 && continues_a_character(name[cut]))
            --cut;
        name = name.substr(0, cut);
    }
    std::string out;
    out.reserve(prefix.size() + name.size() + suffix.size());
    out.append(prefix).append(name).append(suffix);
    return out;
}

} // namespace gwpp
