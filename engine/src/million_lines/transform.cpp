/*
 * Runs one named operation over the lines of a text. The mode name is looked up first, then the
 * text is split, the operation drops or reorders the line views, and the result is joined with the
 * separator found by the split. Nothing is split for an unknown mode, and a failing filter passes
 * its failure on.
 */
#include "million_lines/transform.hpp"

#include "million_lines/dedupe.hpp"
#include "million_lines/line_rule.hpp"
#include "million_lines/line_sort.hpp"
#include "million_lines/text_case.hpp"
#include "wire/json_out.hpp"

#include <array>

namespace gwpp::million_lines {

constexpr std::string_view unknown_mode_prefix = "Unknown line transform mode: ";
// 4 MiB, or 4,194,304 bytes; shorter texts skip the check for plain lines.
constexpr std::size_t plain_check_bytes = std::size_t{4} << 20;

namespace {

enum class Operation { keep, remove, dedupe, sort_num, sort_alpha, sort_alpha_desc, remove_empty };

struct ModeName {
    std::string_view name;
    Operation operation;
};

constexpr std::array<ModeName, 7> mode_names{{
    {"keep", Operation::keep},
    {"remove", Operation::remove},
    {"dedupe", Operation::dedupe},
    {"sort_num", Operation::sort_num},
    {"sort_alpha", Operation::sort_alpha},
    {"sort_alpha_desc", Operation::sort_alpha_desc},
    {"remove_empty", Operation::remove_empty},
}};

} // namespace

// A line of spaces or tabs counts as blank too, since it is trimmed for the test; the lines kept
// are not trimmed.
static std::vector<std::string_view> drop_blank_lines(std::vector<std::string_view> lines) {
    std::erase_if(lines, [](std::string_view line) { return trim_unicode_space(line).empty(); });
    return lines;
}

// Takes the lines by value, so the sorts can work in place and the filters can reuse the vector.
// Only the two filter modes read query.
static Result<std::vector<std::string_view>>
apply(Operation operation, std::vector<std::string_view> lines, const LineQuery& query) {
    switch (operation) {
    case Operation::keep:
        return filter_lines(std::move(lines), query, true);
    case Operation::remove:
        return filter_lines(std::move(lines), query, false);
    case Operation::dedupe:
        return drop_repeated_lines(std::move(lines));
    case Operation::sort_num:
        sort_lines_numeric(lines);
        return lines;
    case Operation::sort_alpha:
        sort_lines_ci(lines);
        return lines;
    case Operation::sort_alpha_desc:
        sort_lines_ci(lines, true);
        return lines;
    case Operation::remove_empty:
        return drop_blank_lines(std::move(lines));
    }
    // Reached by no listed operation, as each case above returns.
    return lines;
}

Result<TransformedText> transform_text(std::string_view text, std::string_view mode,
                                       const LineQuery& query) {
    const ModeName* chosen = nullptr;
    // Names match exactly, letter case included. The pointer stays valid because the table has
    // static storage.
    for (const ModeName& entry : mode_names)
        if (entry.name == mode) chosen = &entry;
    if (chosen == nullptr) return fail(std::string(unknown_mode_prefix) + std::string(mode));

    SplitText split = split_lines(text);
    TransformedText out;
    // Counted here because the next step moves the lines away.
    out.lines_before = split.lines.size();
    auto lines = apply(chosen->operation, std::move(split.lines), query);
    if (!lines) return lines.failure();
    out.lines_after = lines->size();
    // The count above must be read before this move. The joined lines remain views, so the caller
    // keeps the text alive as long as the result.
    out.text = JoinedLines(std::move(*lines), split.separator);
    // Counting a long result's escapes would visit every line once more, in its new order.
    out.text.plain = text.size() >= plain_check_bytes && plain_lines(text);
    return out;
}

} // namespace gwpp::million_lines
