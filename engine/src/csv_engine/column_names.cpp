/*
 * Gives each column of a table a name, either from its header cells or from the kinds of cell it
 * holds. For a guess, a sample of rows is read column by column, each cell is classified and
 * counted, and the first kind in a fixed priority list with a large enough share picks the name.
 * Counters that run across the columns keep later e-mail, website and unrecognised columns apart
 * from the first ones.
 */
#include "csv_engine/column_names.hpp"

#include "csv_engine/cell_kind.hpp"
#include "csv_engine/fields.hpp"
#include "csv_engine/white_space.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace gwpp::csv_engine {

namespace {

constexpr std::size_t naming_sample_rows = 50;
// A percentage of the column's nonblank cells, which a kind must exceed.
constexpr std::size_t threshold_percent = 45;

// The order in which kinds may name a column (not the order of the kinds themselves).
constexpr std::array<CellKind, 9> naming_order{
    CellKind::Email, CellKind::Website,   CellKind::Country,      CellKind::Status, CellKind::Date,
    CellKind::Phone, CellKind::IpAddress, CellKind::Verification, CellKind::Number,
};

struct FixedName {
    CellKind kind;
    std::string_view name;
};
// Must cover each kind in naming_order except Email, Website and Number, which guessed_names
// handles itself; its lookup uses the entry it finds without testing for a miss.
constexpr std::array<FixedName, 6> fixed_names{{
    {CellKind::Country, "Country"},
    {CellKind::Status, "Status"},
    {CellKind::Date, "Date"},
    {CellKind::Phone, "Phone"},
    {CellKind::IpAddress, "IP Address"},
    {CellKind::Verification, "Verification"},
}};

constexpr std::array<std::string_view, 3> other_names{"Name", "Category", "Notes"};

} // namespace

std::string numbered_column_name(std::size_t number) {
    return "Column " + std::to_string(number);
}

std::vector<std::string> header_names(const std::vector<std::string>& header_cells,
                                      std::size_t column_count) {
    std::vector<std::string> names;
    names.reserve(column_count);
    for (std::size_t j = 0; j < column_count; ++j) {
        // The result has column_count names whatever the header's length: missing cells are filled
        // in and surplus ones ignored.
        std::string_view cell = j < header_cells.size() ? trim_white_space(header_cells[j]) : "";
        names.push_back(cell.empty() ? numbered_column_name(j + 1) : std::string(cell));
    }
    return names;
}

std::vector<std::string> guessed_names(std::string_view text, std::span<const LineRange> rows,
                                       char delimiter, std::size_t column_count) {
    std::size_t sample = std::min(naming_sample_rows, rows.size());
    std::size_t emails = 0;
    std::size_t websites = 0;
    std::size_t others = 0;
    std::vector<std::string> names;
    names.reserve(column_count);
    for (std::size_t j = 0; j < column_count; ++j) {
        // One counter per kind, sized by Text being the last enumerator; a kind added after it
        // would index past the end.
        std::array<std::size_t, static_cast<std::size_t>(CellKind::Text) + 1> counts{};
        std::size_t nonempty = 0;
        for (std::size_t r = 0; r < sample; ++r) {
            std::optional<std::string> cell = field_at(line_text(text, rows[r]), delimiter, j);
            CellKind kind = classify_cell(cell ? *cell : std::string());
            // Blank cells and those missing from short rows stay out of the total, so a sparsely
            // filled column can still be named.
            if (kind == CellKind::Empty) continue;
            ++counts[static_cast<std::size_t>(kind)];
            ++nonempty;
        }
        // Whole-number division rounds down: 10 cells give 4, so a kind needs 5; a single cell
        // gives 0, so it decides alone.
        std::size_t threshold = nonempty * threshold_percent / 100;
        std::optional<CellKind> winner;
        for (CellKind kind : naming_order) {
            // Two kinds can both pass: among 20 cells the threshold is 9, so 10 e-mails and 10
            // dates both qualify, and Email wins by coming first in naming_order.
            if (nonempty > 0 && counts[static_cast<std::size_t>(kind)] > threshold) {
                winner = kind;
                break;
            }
        }
        // Text is not in naming_order, so a column of mostly plain text ends up here.
        if (!winner) {
            ++others;
            // The first three such columns take the listed names; after that the column's own
            // position is used, so the sixth column becomes "Column 6".
            names.push_back(others <= other_names.size() ? std::string(other_names[others - 1])
                                                         : numbered_column_name(j + 1));
        } else if (*winner == CellKind::Email) {
            ++emails;
            names.push_back(emails == 1 ? "Email" : "Email " + std::to_string(emails));
        } else if (*winner == CellKind::Website) {
            ++websites;
            names.push_back(websites == 1 ? "Website" : "Source URL");
        } else if (*winner == CellKind::Number) {
            // The number is the column's position, not a count of number columns: at j = 3 it is
            // "Number 4".
            names.push_back(j == 0 ? "ID" : "Number " + std::to_string(j + 1));
        } else {
            auto fixed = std::find_if(fixed_names.begin(), fixed_names.end(),
                                      [&](const FixedName& f) { return f.kind == *winner; });
            names.emplace_back(fixed->name);
        }
    }
    return names;
}

} // namespace gwpp::csv_engine
