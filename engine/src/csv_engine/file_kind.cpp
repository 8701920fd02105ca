/*
 * Classifies input by the ending of its name or by its opening text, ignoring surrounding white
 * space in names and leading blanks in texts.
 */
#include "csv_engine/file_kind.hpp"

#include "csv_engine/lower_case.hpp"
#include "csv_engine/white_space.hpp"

#include <cstddef>

namespace gwpp::csv_engine {

static constexpr std::string_view locked_begin_line =
    "-----BEGIN GLYPHWICK++ VAVODU+4 LOCKED FILE-----";

static bool has_extension(std::string_view name, std::string_view extension) {
    std::string_view trimmed = trim_white_space(name);
    // Without this check the subtraction below would wrap around for names shorter than the
    // extension.
    if (trimmed.size() < extension.size()) return false;
    return ascii_eq_ignore_case(trimmed.substr(trimmed.size() - extension.size()), extension);
}

bool is_csv_or_tsv_path(std::string_view name) {
    return has_extension(name, ".csv") || has_extension(name, ".tsv");
}

bool is_tsv_path(std::string_view name) {
    return has_extension(name, ".tsv");
}

bool is_locked_text(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_blank_byte(text[i]))
        ++i;
    // For an all-blank text i equals the size, which substr accepts, and the empty rest does not
    // match.
    return text.substr(i).starts_with(locked_begin_line);
}

} // namespace gwpp::csv_engine
