// csv_page: one page of a CSV text as a table, filtered and sorted; nothing is cached.
#include "common/worker_pool.hpp"
#include "csv_engine/cell_kind.hpp"
#include "csv_engine/column_names.hpp"
#include "csv_engine/csv_engine.hpp"
#include "csv_engine/detect.hpp"
#include "csv_engine/fields.hpp"
#include "csv_engine/lines.hpp"
#include "csv_engine/row_filter.hpp"
#include "csv_engine/row_order.hpp"
#include "csv_engine/source_text.hpp"
#include "wire/elapsed_ms.hpp"

#include <algorithm>
#include <span>

namespace gwpp::csv_engine {

namespace {

constexpr std::uint64_t default_page_size = 250;
constexpr std::uint64_t min_page_size = 10;
constexpr std::uint64_t max_page_size = 1000;
// Only this many leading data rows are measured for the column count, which keeps that step short
// on long texts; wider rows further down are handled when their page is built.
constexpr std::size_t column_count_rows = 64;

// Zero selects the default, and other values are clamped: 3 becomes 10 and 5000 becomes 1000.
std::uint64_t effective_page_size(std::uint64_t requested) {
    if (requested == 0) return default_page_size;
    return std::clamp(requested, min_page_size, max_page_size);
}

CsvPageReply unstructured(std::string delimiter, std::uint64_t page_size, MonotonicTime start) {
    CsvPageReply reply;
    reply.structured = false;
    reply.delimiter = std::move(delimiter);
    reply.page_size = page_size;
    reply.elapsed_ms = static_cast<std::uint64_t>(elapsed_ms_since(start));
    reply.threads = worker_pool_size();
    return reply;
}

// Pages count from 0, so an exact multiple must not open an empty page: with a size of 250, 500
// rows end on page 1 and 501 on page 2. The size must not be 0, which effective_page_size ensures.
std::uint64_t last_page(std::uint64_t passing, std::uint64_t size) {
    if (passing == 0) return 0;
    return passing / size - (passing % size == 0 ? 1 : 0);
}

} // namespace

Result<CsvPageReply> page(const CsvPageRequest& request) {
    MonotonicTime start = monotonic_now();
    std::uint64_t size = effective_page_size(request.page_size);
    auto source = select_source(request.path, request.text);
    if (!source) return source.failure();
    std::string_view text = source->text;

    std::optional<char> delimiter = detect_delimiter(request.filename, text);
    if (!delimiter) return unstructured(",", size, start);
    char d = *delimiter;
    LineList split = split_lines(text, d, std::nullopt);
    // rows below is a span over this vector, whose entries are offsets into text, so neither may
    // change until the reply is built.
    const LineVector& lines = split.lines;
    if (lines.size() < 2) return unstructured(delimiter_string(d), size, start);

    std::vector<std::string> first_cells = parse_line(line_text(text, lines[0]), d);
    bool headerless = first_line_is_data(first_cells);
    std::span<const LineRange> rows(lines);
    // Row indexes count from the first data line, so a header line is not row 0.
    if (!headerless) rows = rows.subspan(1);

    std::size_t columns = first_cells.size();
    for (std::size_t r = 0; r < std::min(column_count_rows, rows.size()); ++r)
        columns = std::max(columns, field_count(line_text(text, rows[r]), d));
    if (columns < 2) return unstructured(delimiter_string(d), size, start);

    CsvPageReply reply;
    reply.structured = true;
    reply.delimiter = delimiter_string(d);
    reply.headers =
        headerless ? guessed_names(text, rows, d, columns) : header_names(first_cells, columns);

    // Without a filter or a sort the passing rows are all rows, in order: no list is built.
    RowFilter filter = make_row_filter(request.filter);
    // A sort column outside the table or a direction of 0 turns sorting off instead of failing.
    bool sorting = request.sort_col && *request.sort_col < columns && request.sort_dir != 0;
    bool every_row = filter.mode == FilterMode::Everything && !sorting;
    RowIndexes passing;
    if (!every_row) passing = filter_rows(text, rows, d, filter);
    if (sorting && passing.size() > 1)
        sort_rows(text, rows, d, static_cast<std::size_t>(*request.sort_col), request.sort_dir < 0,
                  passing);
    std::size_t passing_count = every_row ? rows.size() : passing.size();
    // With every_row set the passing list is empty, so positions must be looked up through this
    // function and not in the list.
    auto passing_at = [&](std::size_t k) { return every_row ? k : passing[k]; };

    // A page past the end shows the last one: with 501 passing rows, a size of 250 and page 9
    // requested, shown is 2 and the rows run from 500 to 501.
    std::uint64_t shown = std::min<std::uint64_t>(request.page, last_page(passing_count, size));
    std::size_t from = static_cast<std::size_t>(shown * size);
    std::size_t to = std::min<std::size_t>(from + static_cast<std::size_t>(size), passing_count);
    for (std::size_t k = from; k < to; ++k) {
        CsvPageRow row;
        // The position before filtering and sorting, so it still identifies the row in the text.
        row.row_index = passing_at(k);
        row.cells = parse_line(line_text(text, rows[passing_at(k)]), d);
        // Wider rows add columns for this page only.
        while (row.cells.size() > columns) {
            // Raised before the name is made, so a fourth column is named with the number 4.
            ++columns;
            reply.headers.push_back(numbered_column_name(columns));
        }
        reply.rows.push_back(std::move(row));
    }
    // Rows added before a wider one are still short, so padding waits until the final column count
    // is known. It never cuts cells, because columns is at least the size of each row.
    for (CsvPageRow& row : reply.rows)
        row.cells.resize(columns);

    reply.total_rows = rows.size();
    reply.filtered_rows = passing_count;
    reply.page = shown;
    reply.page_size = size;
    reply.column_count = columns;
    reply.elapsed_ms = static_cast<std::uint64_t>(elapsed_ms_since(start));
    reply.threads = worker_pool_size();
    return reply;
}

} // namespace gwpp::csv_engine
