/*
 * Splits one line of delimited text into fields and writes fields back as a line. Two readers
 * apply the same quoting rules and agree on where each field ends: parse_line_bytes builds the
 * fields byte by byte, while walk_field jumps between quotes and delimiters and copies nothing.
 * Counting and single-field access step from one walk to the next, and unquote_field then turns
 * the slice found into text. A change to the quoting rules has to be made in both readers.
 */
#include "csv_engine/fields.hpp"

#include "csv_engine/utf8_text.hpp"

#include <cstring>

namespace gwpp::csv_engine {

namespace {

constexpr std::size_t initial_fields = 8;
constexpr std::size_t initial_field_bytes = 64;

// Walks to the end of the field that starts at p; reports where its content lies.
struct FieldWalk {
    std::size_t content_start;
    std::size_t next; // index of the delimiter ending it, or the line's size
    bool quoted;
    // Set when a pair of quotes was met inside, so the content needs collapsing and cannot be used
    // as a plain slice.
    bool doubled;
};

// For the line "a,b",c and p = 0 the content starts at 1, the closing quote is at 4 and next is 5.
// The slice from 1 to 5 still ends in that closing quote, which unquote_field removes.
FieldWalk walk_field(std::string_view line, char delimiter, std::size_t p) {
    FieldWalk walk{p, p, false, false};
    const std::size_t n = line.size();
    if (p < n && line[p] == '"') {
        walk.quoted = true;
        walk.content_start = p + 1;
        std::size_t i = p + 1;
        while (i < n) {
            const void* q = std::memchr(line.data() + i, '"', n - i);
            // A quote that is not closed makes the rest of the line one field, delimiters
            // included.
            if (q == nullptr) {
                i = n;
                break;
            }
            std::size_t at = static_cast<std::size_t>(static_cast<const char*>(q) - line.data());
            if (at + 1 < n && line[at + 1] == '"') {
                walk.doubled = true;
                i = at + 2;
            } else {
                i = at + 1;
                break;
            }
        }
        p = i;
    }
    // The search starts after the closing quote, so delimiters within quotes are passed over, and
    // bytes between that quote and the delimiter still belong to the field.
    const void* d = p < n ? std::memchr(line.data() + p, delimiter, n - p) : nullptr;
    walk.next =
        d == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(d) - line.data());
    return walk;
}

} // namespace

std::vector<std::string> parse_line(std::string_view line, char delimiter) {
    std::vector<std::string> fields = parse_line_bytes(line, delimiter);
    for (std::string& field : fields)
        if (!is_ascii(field)) field = decode_lossy(field);
    return fields;
}

std::vector<std::string> parse_line_bytes(std::string_view line, char delimiter) {
    std::vector<std::string> fields;
    fields.reserve(initial_fields);
    std::string field;
    field.reserve(initial_field_bytes);
    bool inside = false;
    // A quote opens a quoted field only as its first byte; in a"b it is kept as an ordinary
    // character.
    bool at_start = true;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (inside) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field.push_back('"');
                    ++i;
                } else {
                    inside = false;
                }
            } else {
                field.push_back(c);
            }
        } else if (c == delimiter) {
            fields.push_back(field);
            field.clear();
            at_start = true;
        } else if (c == '"' && at_start) {
            inside = true;
            at_start = false;
        } else {
            field.push_back(c);
            at_start = false;
        }
    }
    // No delimiter follows the last field, so it is added here: an empty line gives one empty
    // field, and "a," gives "a" and an empty one.
    fields.push_back(std::move(field));
    return fields;
}

std::size_t field_count(std::string_view line, char delimiter) {
    std::size_t count = 1;
    std::size_t p = 0;
    while (true) {
        FieldWalk walk = walk_field(line, delimiter, p);
        // A delimiter in the last byte gives next = size - 1, so one more walk starts at the size
        // and counts the empty last field.
        if (walk.next >= line.size()) return count;
        ++count;
        p = walk.next + 1;
    }
}

// The slice returned points into line, so it is valid only as long as those bytes are.
std::optional<RawField> raw_field_at(std::string_view line, char delimiter, std::size_t index) {
    std::size_t p = 0;
    for (std::size_t k = 0;; ++k) {
        FieldWalk walk = walk_field(line, delimiter, p);
        if (k == index)
            return RawField{line.substr(walk.content_start, walk.next - walk.content_start),
                            walk.quoted, walk.doubled};
        if (walk.next >= line.size()) return std::nullopt;
        p = walk.next + 1;
    }
}

std::string unquote_field(std::string_view raw, bool opened_with_quote, bool had_doubled_quote) {
    if (!opened_with_quote) return decode_lossy(raw);
    if (!raw.empty() && raw.back() == '"') raw.remove_suffix(1);
    if (!had_doubled_quote) return decode_lossy(raw);
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        out.push_back(raw[i]);
        // The first quote of a pair is already copied and the second is skipped: a""b becomes a"b.
        if (raw[i] == '"' && i + 1 < raw.size() && raw[i + 1] == '"') ++i;
    }
    return decode_lossy(out);
}

std::optional<std::string> field_at(std::string_view line, char delimiter, std::size_t index) {
    auto raw = raw_field_at(line, delimiter, index);
    if (!raw) return std::nullopt;
    return unquote_field(raw->raw, raw->opened_with_quote, raw->had_doubled_quote);
}

std::string format_row(const std::vector<std::string>& fields, char delimiter) {
    std::string out;
    std::string separator = delimiter_string(delimiter);
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k > 0) out += separator;
        const std::string& field = fields[k];
        bool needs_quotes =
            field.find_first_of(std::string{delimiter, '"', '\n', '\r'}) != std::string::npos;
        if (!needs_quotes) {
            out += field;
            continue;
        }
        out.push_back('"');
        for (char c : field) {
            if (c == '"') out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }
    return out;
}

std::string delimiter_string(char delimiter) {
    if (delimiter == '\t' || delimiter == ';' || delimiter == '|') return std::string(1, delimiter);
    return ",";
}

} // namespace gwpp::csv_engine
