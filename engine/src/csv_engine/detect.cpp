/*
 * Scores four candidate delimiters on the first lines of a text and returns the best, or nothing
 * when none qualifies. Each candidate splits the sample afresh, and its score rewards lines that
 * split at all, lines that agree with the first one, and more fields.
 */
#include "csv_engine/detect.hpp"

#include "csv_engine/fields.hpp"
#include "csv_engine/file_kind.hpp"
#include "csv_engine/lines.hpp"
#include "csv_engine/white_space.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace gwpp::csv_engine {

namespace {

constexpr std::size_t sample_bytes = 262'144;
constexpr std::size_t sample_lines = 30;
constexpr double min_multi_share = 0.65;
// Caps the field count in the score, so very wide splits gain nothing further.
constexpr std::size_t max_scored_fields = 32;
constexpr double favoured_bonus = 1.15;

// Order settles ties, since only a strictly higher score replaces the best so far.
constexpr std::array<char, 4> tsv_candidates{'\t', ',', ';', '|'};
constexpr std::array<char, 4> other_candidates{',', ';', '\t', '|'};

} // namespace

std::optional<char> detect_delimiter(std::string_view filename, std::string_view text) {
    if (!is_csv_or_tsv_path(filename) || is_blank_text(text) || is_locked_text(text))
        return std::nullopt;
    bool tsv = is_tsv_path(filename);
    std::string_view sample = text.substr(0, std::min(text.size(), sample_bytes));
    std::optional<char> best;
    double best_score = 0;
    for (char d : tsv ? tsv_candidates : other_candidates) {
        LineList split = split_lines(sample, d, sample_lines);
        std::size_t n = split.lines.size();
        // A single line gives nothing to compare the first one with.
        if (n < 2) continue;
        // The first line sets the field count that the others are measured against.
        std::size_t k = field_count(line_text(sample, split.lines[0]), d);
        if (k < 2) continue;
        std::size_t multi = 0;
        std::size_t same = 0;
        for (LineRange line : split.lines) {
            std::size_t fields = field_count(line_text(sample, line), d);
            if (fields > 1) ++multi;
            if (fields == k) ++same;
        }
        double lines = static_cast<double>(n);
        double multi_share = static_cast<double>(multi) / lines;
        // With 30 lines at least 20 must split, as 19 of 30 is only about 0.63.
        if (multi_share < min_multi_share) continue;
        double bonus = (tsv ? d == '\t' : d == ',') ? favoured_bonus : 1.0;
        // Agreement weighs twice as much as splitting. Ten lines of three comma fields each in a
        // .csv score (1 + 2) * 3 * 1.15 = 10.35; the same shape with semicolons scores 9.
        double score = (multi_share + 2.0 * static_cast<double>(same) / lines) *
                       static_cast<double>(std::min(k, max_scored_fields)) * bonus;
        if (score > best_score) {
            best_score = score;
            best = d;
        }
    }
    return best;
}

} // namespace gwpp::csv_engine
