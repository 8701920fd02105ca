/*
 * Sorts the cells of one line into the twelve target columns by what each cell looks like. Each
 * nonblank cell is classified and goes to the first free target for its kind; what finds no place
 * is gathered in the notes. The finished row is then compared with the original cells to decide
 * whether it counts as repaired. The function keeps no state between calls, and smart_arrange
 * calls it from several threads.
 */
#include "csv_engine/arranged_row.hpp"

#include "csv_engine/cell_kind.hpp"
#include "csv_engine/lower_case.hpp"
#include "csv_engine/row_cells.hpp"
#include "csv_engine/white_space.hpp"

#include <vector>

namespace gwpp::csv_engine {

namespace {

// Indexes into ArrangedRow::values, so the order must match target_columns.
enum Target : std::size_t {
    name,
    website,
    email,
    phone,
    category,
    country,
    status,
    source_url,
    verification,
    date,
    ip_address,
    notes,
};

constexpr std::string_view extras_separator = " \xC2\xB7 ";

// Targets tried in order for a kind; a cell that finds them all taken becomes an extra.
struct Placement {
    CellKind kind;
    std::array<std::optional<Target>, 2> targets;
};
// Each kind has one entry here. Email is placed by its own branch and blank cells are skipped
// earlier, so neither needs one.
constexpr std::array<Placement, 9> placements{{
    {CellKind::Website, {website, source_url}},
    {CellKind::Date, {date, std::nullopt}},
    {CellKind::IpAddress, {ip_address, std::nullopt}},
    {CellKind::Phone, {phone, std::nullopt}},
    {CellKind::Country, {country, std::nullopt}},
    {CellKind::Status, {status, std::nullopt}},
    {CellKind::Verification, {verification, std::nullopt}},
    {CellKind::Number, {name, category}},
    {CellKind::Text, {name, category}},
}};

} // namespace

ArrangedRow arrange_row(std::string_view line, const ArrangeContext& context) {
    std::vector<std::string> cells = split_row_cells(line, context.delimiter);
    ArrangedRow row;
    std::vector<std::string_view> extras;
    for (const std::string& cell : cells) {
        std::string_view value = trim_white_space(cell);
        if (value.empty()) continue;
        CellKind kind = classify_cell(value);
        if (kind == CellKind::Email) {
            std::string& slot = row.values[email];
            // The first address wins; a repeat that differs only in letter case is dropped, while
            // a different one goes to the notes.
            if (slot.empty())
                slot = value;
            else if (!ascii_eq_ignore_case(slot, value))
                extras.push_back(value);
            continue;
        }
        bool placed = false;
        for (const Placement& p : placements) {
            if (p.kind != kind) continue;
            for (std::optional<Target> target : p.targets) {
                if (target && row.values[*target].empty()) {
                    row.values[*target] = value;
                    placed = true;
                    break;
                }
            }
        }
        if (!placed) extras.push_back(value);
    }
    for (std::size_t i = 0; i < extras.size(); ++i) {
        if (i > 0) row.values[notes] += extras_separator;
        row.values[notes] += extras[i];
    }

    // Without a delimiter, or with a cell count other than the header's, the row is repaired
    // whatever its cells hold.
    row.repaired =
        !context.delimiter || (context.header_cells && cells.size() != *context.header_cells);
    for (std::size_t i = 0; i < target_column_count && i < cells.size() && !row.repaired; ++i) {
        std::string_view value = trim_white_space(cells[i]);
        if (!value.empty() && value != row.values[i]) row.repaired = true;
    }
    return row;
}

} // namespace gwpp::csv_engine
