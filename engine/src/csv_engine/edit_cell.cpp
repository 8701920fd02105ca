// csv_edit_cell: rewrites one logical line of a file; every other byte is kept.
#include "csv_engine/cell_kind.hpp"
#include "csv_engine/csv_engine.hpp"
#include "csv_engine/fields.hpp"
#include "csv_engine/file_kind.hpp"
#include "csv_engine/lines.hpp"
#include "csv_engine/replace_file.hpp"
#include "csv_engine/source_text.hpp"
#include "wire/elapsed_ms.hpp"

#include <array>

namespace gwpp::csv_engine {

namespace {

constexpr std::string_view wrong_extension_message =
    "Only .csv and .tsv files can be edited via csv_edit_cell.";
constexpr std::string_view bad_delimiter_message = "Unsupported CSV delimiter.";
constexpr std::string_view invalid_row_message = "Invalid row index.";
constexpr std::string_view row_out_of_range_message = "Row index out of range.";
constexpr std::string_view invalid_column_message = "Invalid column index.";
// Widening a line by more than this many empty fields is refused rather than allocated.
constexpr std::uint64_t max_widening_fields = 65'536;

constexpr std::array<char, 4> allowed_delimiters{'\t', ',', ';', '|'};

constexpr ReplaceTexts edit_texts{
    ".gwpp-tmp-",
    "Failed to create temporary CSV file: ",
    "Failed to flush CSV file: ",
    "Failed to save edited CSV file: ",
};
constexpr std::string_view prefix_failure = "Failed to write CSV prefix: ";
constexpr std::string_view row_failure = "Failed to write edited CSV row: ";
constexpr std::string_view suffix_failure = "Failed to write CSV suffix: ";

} // namespace

Result<CsvEditCellReply> edit_cell(const CsvEditCellRequest& request) {
    MonotonicTime start = monotonic_now();
    if (!is_csv_or_tsv_path(request.path)) return fail(std::string(wrong_extension_message));
    if (request.delimiter.size() != 1 ||
        std::find(allowed_delimiters.begin(), allowed_delimiters.end(), request.delimiter[0]) ==
            allowed_delimiters.end())
        return fail(std::string(bad_delimiter_message));
    if (request.row_index < -1) return fail(std::string(invalid_row_message));
    char d = request.delimiter[0];

    auto file = read_regular_file(request.path);
    if (!file) return file.failure();
    std::string_view whole = file->view();
    std::string_view text = whole;
    std::size_t offset = strip_byte_order_mark(text) ? 3 : 0;
    LineList split = split_lines(text, d, std::nullopt);
    const LineVector& lines = split.lines;

    // csv_page numbers data rows from the first line when that line is data, so the same
    // header test maps the page's row to the line it showed.
    bool headerless =
        !lines.empty() && first_line_is_data(parse_line(line_text(text, lines[0]), d));
    if (headerless && request.row_index == -1) return fail(std::string(invalid_row_message));
    // Unsigned arithmetic: the largest row_index plus one must not overflow.
    std::uint64_t target = static_cast<std::uint64_t>(request.row_index) + (headerless ? 0 : 1);
    if (target >= lines.size()) return fail(std::string(row_out_of_range_message));
    LineRange line = lines[static_cast<std::size_t>(target)];

    // Bytes are kept as they are, so cells that are not UTF-8 survive an edit of their line.
    std::vector<std::string> fields = parse_line_bytes(line_text(text, line), d);
    if (request.col_index >= fields.size() + max_widening_fields)
        return fail(std::string(invalid_column_message));
    if (request.col_index >= fields.size())
        fields.resize(static_cast<std::size_t>(request.col_index) + 1);
    fields[static_cast<std::size_t>(request.col_index)] = request.value;
    std::string new_line = format_row(fields, d);

    std::array<WritePiece, 3> pieces{{
        {whole.substr(0, offset + line.start), prefix_failure},
        {new_line, row_failure},
        {whole.substr(offset + line.end), suffix_failure},
    }};
    auto replaced = replace_file(request.path, pieces, edit_texts);
    if (!replaced) return replaced.failure();

    CsvEditCellReply reply;
    reply.ok = true;
    reply.elapsed_ms = static_cast<std::uint64_t>(elapsed_ms_since(start));
    return reply;
}

} // namespace gwpp::csv_engine
