/*
 * Cuts one line into cells by trying three ways in turn: the given delimiter, then the first entry
 * of a fixed separator list that occurs, then white space. The delimiter's fields are kept only
 * when there is more than one; otherwise the line is decoded and trimmed before the other two ways
 * run. The word split is the last resort and joins ordinary words back together, so that a
 * sentence stays one cell.
 */
#include "csv_engine/row_cells.hpp"

#include "csv_engine/cell_kind.hpp"
#include "csv_engine/fields.hpp"
#include "csv_engine/utf8_text.hpp"
#include "csv_engine/white_space.hpp"

#include <array>

namespace gwpp::csv_engine {

namespace {

// List order decides, not position in the line: "a, b | c" becomes "a, b" and "c", because the bar
// is tried before the comma. The two dashes include their spaces, so a hyphen inside a word or
// date does not split it.
constexpr std::array<std::string_view, 6> fallback_separators{
    "\t", "|", ";", ",", " \xE2\x80\x94 ", " - ",
};
constexpr std::string_view word_wrapping = "\"(),;<>[]";

std::string_view strip_wrapping(std::string_view word) {
    std::size_t begin = word.find_first_not_of(word_wrapping);
    if (begin == std::string_view::npos) return {};
    std::size_t end = word.find_last_not_of(word_wrapping);
    return word.substr(begin, end - begin + 1);
}

bool stands_alone(CellKind kind) {
    return kind == CellKind::Email || kind == CellKind::Website || kind == CellKind::Date ||
           kind == CellKind::IpAddress;
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> cells;
    std::string gathered;
    for (std::string_view word : split_at_white_space(text)) {
        std::string_view stripped = strip_wrapping(word);
        // The stripped form is used for the test and for a cell of its own; gathered words keep
        // their punctuation.
        if (stands_alone(classify_cell(stripped))) {
            if (!gathered.empty()) cells.push_back(std::move(gathered));
            gathered.clear();
            cells.emplace_back(stripped);
            continue;
        }
        if (!gathered.empty()) gathered.push_back(' ');
        gathered.append(word);
    }
    if (!gathered.empty()) cells.push_back(std::move(gathered));
    return cells;
}

} // namespace

std::vector<std::string> split_row_cells(std::string_view line, std::optional<char> delimiter) {
    if (delimiter) {
        std::vector<std::string> fields = parse_line(line, *delimiter);
        if (fields.size() > 1) return fields;
    }
    std::string decoded = decode_lossy(line);
    std::string_view text = trim_white_space(decoded);
    if (text.empty()) return {};
    for (std::string_view separator : fallback_separators) {
        if (text.find(separator) == std::string_view::npos) continue;
        std::vector<std::string> cells;
        std::size_t start = 0;
        while (true) {
            std::size_t at = text.find(separator, start);
            std::string_view part =
                text.substr(start, at == std::string_view::npos ? text.npos : at - start);
            // Empty parts are kept so that later cells hold their position: "a||b" gives "a", ""
            // and "b".
            cells.emplace_back(trim_white_space(part));
            if (at == std::string_view::npos) break;
            start = at + separator.size();
        }
        return cells;
    }
    return split_words(text);
}

} // namespace gwpp::csv_engine
