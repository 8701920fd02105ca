/*
 * Builds the locked text around a base64 body and takes that body out again. For writing,
 * locked_text_block prepares an empty string with room and assemble_locked_text fills it; both
 * take their size from locked_text_bytes. For reading, the text is trimmed, its first and last
 * lines are dropped and the lines between pass through body_part, so the serial, the parallel and
 * the prefix reader agree on what belongs to the body.
 */
#include "crypto4/armor.hpp"

#include "common/worker_pool.hpp"
#include "crypto4/unicode_space.hpp"
#include "vault_keys/base64.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <tbb/parallel_for.h>

namespace gwpp::crypto4 {

static constexpr std::string_view format_lines[] = {
    "Format: GWPP-CRYPTO4-V1", "Format: GWPP-CRYPTO4-V2", "Format: GWPP-CRYPTO4-V3"};

// "layers:" is skipped on reading although nothing writes it.
static constexpr std::array<std::string_view, 6> header_prefixes = {
    "format:", "layers:", "cipher:", "key-id:", "recovery:", "key-mode:"};

// Looks only at the two ends: the header and body between them are not checked, so true does not
// mean that the text can be unlocked.
bool is_locked(std::string_view text) {
    const std::string_view trimmed = trim_space(text);
    return trimmed.size() >= begin_line.size() && trimmed.starts_with(begin_line) &&
           trimmed.ends_with(end_line);
}

std::string wrap_base64_lines(std::string_view base64) {
    std::string out;
    out.reserve(base64.size() + base64.size() / body_line_length + 1);
    for (std::size_t at = 0; at < base64.size(); at += body_line_length) {
        if (at > 0) out += '\n';
        out += base64.substr(at, body_line_length);
    }
    return out;
}

// Each started group of 3 bytes becomes 4 characters, so 100 bytes give 136, plus one line feed
// for each full line. The 512 is for the armor and header lines. The result only guides reserve: a
// longer text still fits by growing.
static std::size_t locked_text_bytes(const ArmorFields& fields, std::size_t container_bytes) {
    const std::size_t body_chars = (container_bytes + 2) / 3 * 4;
    return body_chars + body_chars / body_line_length + 512 +
           (fields.recovery_base64 ? fields.recovery_base64->size() : 0);
}

std::string locked_text_block(const ArmorFields& fields, std::size_t container_bytes, int spared) {
    std::string block;
    block.reserve(locked_text_bytes(fields, container_bytes));
    // The string stays empty: the zeroes go into its reserved room, and the later appends
    // overwrite them.
    touch_in_pool(block.data(), block.capacity(), spared);
    return block;
}

std::string assemble_locked_text(const ArmorFields& fields,
                                 std::span<const unsigned char> container, std::string block) {
    // The move keeps the prepared buffer and clear() keeps its capacity, so reserve allocates only
    // when the block is too small.
    std::string text = std::move(block);
    text.clear();
    text.reserve(locked_text_bytes(fields, container.size()));
    const auto line = [&text](std::string_view a, std::string_view b = {}) {
        text += a;
        text += b;
        text += '\n';
    };
    line(begin_line);
    // The version must be 1 to 3, since it indexes format_lines unchecked.
    line(format_lines[fields.version - 1]);
    line(cipher_line);
    if (fields.version == 3) {
        line(key_id_prefix, fields.key_id.value_or(""));
        line(fields.require_private_key ? key_mode_required : key_mode_personal);
    }
    if (fields.recovery_base64) line(recovery_prefix, *fields.recovery_base64);
    base64::encode_lines(container, body_line_length, text);
    text += '\n';
    line(end_line);
    return text;
}

// Only the line is lowered, so the prefix must already be in lower case: "Key-ID: x" matches
// "key-id:", but nothing with a letter there matches "Key-ID:".
bool starts_with_ascii_ci(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The views point into `text`, which must outlive them. An empty text still gives one piece and so
// ends as none.
std::optional<std::vector<std::string_view>> inner_lines(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::string_view rest = trim_space(text);
    while (true) {
        const std::size_t cut = rest.find('\n');
        pieces.push_back(rest.substr(0, cut));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    if (pieces.size() < 3) return std::nullopt;
    std::vector<std::string_view> inner;
    inner.reserve(pieces.size() - 2);
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i)
        inner.push_back(trim_space(pieces[i]));
    return inner;
}

// A trimmed inner line's share of the body: nothing for an empty or a header line.
static std::string_view body_part(std::string_view line) {
    if (line.empty()) return {};
    // Every header prefix ends in a colon at index 6 or 8: body lines fail at once.
    if ((line.size() > 6 && line[6] == ':') || (line.size() > 8 && line[8] == ':')) {
        // A colon there is not enough to make a header: a line that matches no prefix still counts
        // as body.
        for (std::string_view prefix : header_prefixes)
            if (starts_with_ascii_ci(line, prefix)) return {};
    }
    return line;
}

// Calls f with the body part of every line of `lines` (split at each line feed).
template <typename F>
static void for_each_body_part(std::string_view lines, F f) {
    // A closing line feed yields one more, empty piece: "ab\n" calls f with "ab" and then with an
    // empty part, which adds nothing to the body.
    for (std::size_t at = 0;;) {
        const std::size_t cut = lines.find('\n', at);
        f(body_part(trim_space(lines.substr(at, cut == std::string_view::npos ? cut : cut - at))));
        if (cut == std::string_view::npos) return;
        at = cut + 1;
    }
}

// A long text's inner lines are cut into units of whole lines, measured and then copied by the
// pool: the same body as the serial join.
static constexpr std::size_t parallel_text = std::size_t{4} << 20;
static constexpr std::size_t unit_bytes = std::size_t{1} << 20;

static Result<std::string> body_text_in_units(std::string_view text) {
    const std::string_view trimmed = trim_space(text);
    const std::size_t first = trimmed.find('\n'), last = trimmed.rfind('\n');
    // No line feed means one line and a single one means two, so this refuses the same texts as
    // the three-piece minimum of inner_lines.
    if (first == std::string_view::npos || first == last) return fail(incomplete);
    const std::string_view inner = trimmed.substr(first + 1, last - first - 1);
    std::vector<std::string_view> units;
    for (std::size_t start = 0;;) {
        // The search starts at the unit's size and runs on to the next line feed, so no line is
        // shared by two workers. With 76-character lines the first unit ends at the line feed at
        // 1048585 and the next starts at 1048586.
        const std::size_t cut = start + unit_bytes < inner.size()
                                    ? inner.find('\n', start + unit_bytes)
                                    : std::string_view::npos;
        units.push_back(inner.substr(start, cut == std::string_view::npos ? cut : cut - start));
        if (cut == std::string_view::npos) break;
        start = cut + 1;
    }
    // Slot k + 1 first takes the length of unit k, so no two workers add to the same slot. The
    // running sum then turns lengths into starts: 10, 20 and 5 become 0, 10, 30 and 35, the last
    // being the whole length.
    std::vector<std::size_t> offsets(units.size() + 1, 0);
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, units.size(), [&](std::size_t k) {
            for_each_body_part(units[k],
                               [&](std::string_view part) { offsets[k + 1] += part.size(); });
        });
    });
    for (std::size_t k = 0; k < units.size(); ++k)
        offsets[k + 1] += offsets[k];
    std::string body;
    body.reserve(offsets.back());
    // Done before resize, which fills the string with zeroes on one thread and by then finds the
    // pages present.
    touch_in_pool(body.data(), offsets.back());
    body.resize(offsets.back());
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, units.size(), [&](std::size_t k) {
            // Each unit fills only its own range, up to offsets[k + 1], so no lock is needed. This
            // holds because both passes split and filter the lines through the same function.
            char* out = body.data() + offsets[k];
            for_each_body_part(units[k], [&](std::string_view part) {
                std::memcpy(out, part.data(), part.size());
                out += part.size();
            });
        });
    });
    return body;
}

std::string body_prefix(std::string_view text, std::size_t chars) {
    const std::string_view trimmed = trim_space(text);
    std::string prefix;
    // Inner lines only: each must have a line feed after it.
    for (std::size_t at = trimmed.find('\n');
         at != std::string_view::npos && prefix.size() < chars;) {
        const std::size_t cut = trimmed.find('\n', at + 1);
        if (cut == std::string_view::npos) break;
        prefix += body_part(trim_space(trimmed.substr(at + 1, cut - at - 1)));
        at = cut;
    }
    // Whole lines are added, so the prefix may overshoot: for 100 characters, two lines of 76 are
    // gathered and 152 is cut to 100.
    prefix.resize(std::min(prefix.size(), chars));
    return prefix;
}

Result<std::string> body_text(std::string_view text) {
    if (text.size() >= parallel_text) return body_text_in_units(text);
    std::optional<std::vector<std::string_view>> lines = inner_lines(text);
    if (!lines) return fail(incomplete);
    std::string body;
    // The body is never longer than the text it comes from, so the appends do not reallocate.
    body.reserve(text.size());
    for (std::string_view line : *lines)
        body += body_part(line);
    return body;
}

} // namespace gwpp::crypto4
