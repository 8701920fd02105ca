// csv_smart_arrange: a messy contact list rebuilt into fixed target columns.
#include "common/worker_pool.hpp"
#include "csv_engine/arranged_row.hpp"
#include "csv_engine/cell_kind.hpp"
#include "csv_engine/csv_engine.hpp"
#include "csv_engine/detect.hpp"
#include "csv_engine/fields.hpp"
#include "csv_engine/file_kind.hpp"
#include "csv_engine/lines.hpp"
#include "csv_engine/replace_file.hpp"
#include "csv_engine/row_cells.hpp"
#include "csv_engine/source_text.hpp"
#include "csv_engine/white_space.hpp"
#include "wire/elapsed_ms.hpp"

#include <array>
#include <bitset>
#include <tbb/parallel_for.h>

namespace gwpp::csv_engine {

namespace {

constexpr std::string_view empty_message = "File is empty.";
constexpr std::string_view locked_message = "Unlock this Vezizodozizi +4 file before arranging it.";
constexpr std::string_view no_rows_message = "No rows found to arrange.";
constexpr std::string_view no_fields_message = "Could not detect any fields to arrange.";
constexpr std::string_view in_place_extension_message =
    "In-place arrange is only allowed on .csv/.tsv files.";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::size_t output_reserve_extra = 1'024;
// A span of 10,000 rows gives three chunks of 4,096, 4,096 and 1,808 rows.
constexpr std::size_t rows_per_chunk = 4'096;

constexpr ReplaceTexts arrange_texts{
    ".gwpp-arrange-",
    "Failed to create temp arranged CSV: ",
    "Failed to flush arranged CSV: ",
    "Failed to replace CSV file: ",
};
constexpr std::string_view write_failure = "Failed to write arranged CSV: ";

using ColumnSet = std::bitset<target_column_count>;

// Each chunk task writes only the summary at its own index, so the first sweep needs no lock; the
// summaries are merged after the sweep ends.
struct ChunkSummary {
    ColumnSet used;
    std::uint64_t repaired = 0;
};

// Runs f(chunk, begin, end) over the rows in chunks on the worker pool.
template <typename F>
void for_row_chunks(std::size_t rows, F&& f) {
    // Rounds up so that a short last chunk is counted: 4,097 rows give 2 chunks and 0 rows give
    // none. smart_arrange sizes its per-chunk vectors with the same formula, so the two must
    // change together or f would index past their end.
    std::size_t chunks = (rows + rows_per_chunk - 1) / rows_per_chunk;
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
            std::size_t begin = c * rows_per_chunk;
            f(c, begin, std::min(rows, begin + rows_per_chunk));
        });
    });
}

// Filters by the same set and in the same order as the header line, so each written row has as
// many fields as there are headers, including empty ones.
std::string used_values(const std::array<std::string, target_column_count>& values,
                        const ColumnSet& used, char delimiter) {
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < target_column_count; ++i)
        if (used[i]) fields.push_back(values[i]);
    return format_row(fields, delimiter);
}

} // namespace

Result<CsvSmartArrangeReply> smart_arrange(const CsvSmartArrangeRequest& request) {
    MonotonicTime start = monotonic_now();
    auto source = select_source(request.path, request.text);
    if (!source) return source.failure();
    std::string_view text = source->text;
    if (is_blank_text(text)) return fail(std::string(empty_message));
    if (is_locked_text(text)) return fail(std::string(locked_message));

    std::optional<char> guess = detect_delimiter(request.filename, text);
    // The comma stands in only for splitting lines. The context below keeps the bare guess, so
    // without a delimiter arrange_row still knows that none was found and marks each row as
    // repaired.
    LineList split = split_lines(text, guess.value_or(','), std::nullopt);
    const LineVector& lines = split.lines;
    if (lines.empty()) return fail(std::string(no_rows_message));

    ArrangeContext context{guess, std::nullopt};
    std::size_t first_row = 0;
    std::vector<std::string> first_cells = split_row_cells(line_text(text, lines[0]), guess);
    // A header needs a known delimiter, at least one line after it and no cell of a data kind.
    // "Name,Email" above other lines is dropped from the rows and sets the expected cell count to
    // 2; the only line of a file is kept as a row.
    if (guess && lines.size() > 1 && !first_line_is_data(first_cells)) {
        context.header_cells = first_cells.size();
        first_row = 1;
    }
    std::span<const LineRange> rows = std::span<const LineRange>(lines).subspan(first_row);

    // Two sweeps keep memory at the size of the output: the first finds the used columns,
    // the second writes the rows.
    std::size_t chunk_count = (rows.size() + rows_per_chunk - 1) / rows_per_chunk;
    std::vector<ChunkSummary> summaries(chunk_count);
    for_row_chunks(rows.size(), [&](std::size_t c, std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r) {
            ArrangedRow row = arrange_row(line_text(text, rows[r]), context);
            // One filled cell anywhere is enough to keep a column for the whole output.
            for (std::size_t i = 0; i < target_column_count; ++i)
                if (!row.values[i].empty()) summaries[c].used.set(i);
            if (row.repaired) ++summaries[c].repaired;
        }
    });
    ColumnSet used;
    std::uint64_t repaired = 0;
    for (const ChunkSummary& s : summaries) {
        // OR and addition give the same totals in whatever order the chunks finished.
        used |= s.used;
        repaired += s.repaired;
    }
    // arrange_row puts a row's first nonblank cell into some column, so this is reached only when
    // no row had one.
    if (used.none()) return fail(std::string(no_fields_message));

    // The name decides here, not the guess: a semicolon list in a .csv file comes out with commas.
    char out_delimiter = is_tsv_path(request.filename) ? '\t' : ',';
    std::string_view terminator = split.terminator;
    std::vector<std::string> pieces(chunk_count);
    for_row_chunks(rows.size(), [&](std::size_t c, std::size_t begin, std::size_t end) {
        // Each task appends to its own piece, and the pieces are later joined by index, so rows
        // keep their source order however the tasks are scheduled.
        std::string& piece = pieces[c];
        for (std::size_t r = begin; r < end; ++r) {
            // Arranged a second time from the same line and context as in the first sweep, so the
            // columns found there also cover these values.
            ArrangedRow row = arrange_row(line_text(text, rows[r]), context);
            piece += used_values(row.values, used, out_delimiter);
            piece += terminator;
        }
    });

    std::vector<std::string> headers;
    for (std::size_t i = 0; i < target_column_count; ++i)
        if (used[i]) headers.emplace_back(target_columns[i]);
    std::string head;
    // The mark counts only as the very first bytes, so it has to go in before the header line.
    if (source->had_byte_order_mark) head += byte_order_mark;
    head += format_row(headers, out_delimiter);
    head += terminator;

    CsvSmartArrangeReply reply;
    if (request.path && request.write_in_place) {
        // Tested before replace_file is called, so a refused path is left untouched.
        if (!is_csv_or_tsv_path(*request.path))
            return fail(std::string(in_place_extension_message));
        // Written piece by piece: the whole output is never held twice.
        std::vector<WritePiece> writes{{head, write_failure}};
        for (const std::string& piece : pieces)
            writes.push_back({piece, write_failure});
        auto replaced = replace_file(*request.path, writes, arrange_texts);
        if (!replaced) return replaced.failure();
        reply.written_in_place = true;
    } else {
        std::string output;
        // An estimate from the input size plus room for the header line; the string still grows if
        // the arranged rows need more.
        output.reserve(text.size() + output_reserve_extra);
        output += head;
        for (std::string& piece : pieces) {
            output += piece;
            // Swapping with a temporary releases the piece's buffer at once, which clear() need
            // not do, so memory falls on one side as the output fills on the other.
            std::string().swap(piece);
        }
        reply.text = std::move(output);
    }
    reply.headers = std::move(headers);
    // A detected header line is not in this count.
    reply.rows_arranged = rows.size();
    reply.rows_repaired = repaired;
    reply.elapsed_ms = static_cast<std::uint64_t>(elapsed_ms_since(start));
    reply.threads = worker_pool_size();
    return reply;
}

} // namespace gwpp::csv_engine
