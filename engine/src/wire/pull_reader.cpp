/*
 * Reads JSON through a forward cursor, pos_: peek skips white space and shows the next byte, then
 * the reader for that kind of value consumes it. Lists and objects are walked with next_element
 * and next_member, whose first flag the caller keeps, and member_colon has to follow each name.
 * Errors are thrown as a ReadError with a byte offset, which render_read_error turns into line and
 * column. Strings are decoded into a text, skipped, or decoded over the input itself; the last
 * records ranges in rewritten_, since line feeds found there no longer come from the input.
 */
#include "wire/pull_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tbb/parallel_for.h>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/secret.hpp"
#include "common/worker_pool.hpp"
#include "wire/number_format.hpp"
#include "wire/unicode.hpp"

namespace gwpp::wire {

static constexpr std::string_view eof_value = "EOF while parsing a value";
static constexpr std::string_view eof_list = "EOF while parsing a list";
static constexpr std::string_view eof_object = "EOF while parsing an object";
static constexpr std::string_view eof_string = "EOF while parsing a string";
static constexpr std::string_view expected_colon = "expected `:`";
static constexpr std::string_view expected_list_comma = "expected `,` or `]`";
static constexpr std::string_view expected_object_comma = "expected `,` or `}`";
static constexpr std::string_view expected_ident = "expected ident";
static constexpr std::string_view expected_value = "expected value";
static constexpr std::string_view invalid_number = "invalid number";
static constexpr std::string_view number_out_of_range = "number out of range";
static constexpr std::string_view invalid_escape = "invalid escape";
static constexpr std::string_view unexpected_end_of_hex = "unexpected end of hex escape";
static constexpr std::string_view lone_surrogate = "lone leading surrogate in hex escape";
static constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
static constexpr std::string_view key_not_string = "key must be a string";
static constexpr std::string_view trailing_comma = "trailing comma";
static constexpr std::string_view recursion_limit = "recursion limit exceeded";
// Writable strings from this size on are decoded by the pool, in pieces of about this size.
static constexpr std::size_t parallel_string = std::size_t{4} << 20;
// With exactly 4 MiB left after the opening quote there are at most four pieces: one at the body
// and one near each of 1, 2 and 3 MiB.
static constexpr std::size_t parallel_string_piece = std::size_t{1} << 20;

std::string render_read_error(std::string_view text, const ReadError& error,
                              const RewrittenRanges& rewritten) {
    const std::size_t offset = std::min(error.offset, text.size());
    std::size_t line = 1, line_start = 0;
    const char* data = text.data();
    // Counts the line feeds of [from, to), remembering where the last line starts.
    auto count = [&](std::size_t from, std::size_t to) {
        while (from < to) {
            const void* feed = std::memchr(data + from, '\n', to - from);
            if (!feed) return;
            from = static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1;
            ++line;
            line_start = from;
        }
    };
    std::size_t at = 0;
    for (const auto& [first, second] : rewritten) {
        // Decoded text may hold line feeds that were escapes in the input, so counting jumps over
        // each range. A raw line feed cannot have stood there, as strings refuse control
        // characters.
        if (first >= offset) break;
        count(at, first);
        // An error may lie within a range; counting must not resume beyond it.
        at = std::min(second, offset);
    }
    count(at, offset);
    std::size_t column = offset - line_start;
    return error.message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Leaves the cursor on the byte it returns, so calling it again changes nothing. The cast keeps
// bytes from 0x80 up positive and so distinct from -1, the end of the text.
int PullReader::peek() {
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return static_cast<unsigned char>(c);
        ++pos_;
    }
    return -1;
}

// For errors noticed after the offending byte was consumed: pos_ already counts it.
void PullReader::fail_here(std::string message) const {
    throw ReadError{std::move(message), pos_};
}

// For errors noticed by peek, where the byte is still unread: one is added so that the column
// lands on it, except at the end of the text, where there is no byte to count.
void PullReader::fail_at_peek(std::string message) const {
    throw ReadError{std::move(message), std::min(pos_ + 1, text_.size())};
}

void PullReader::fail_value_eof() const {
    throw ReadError{std::string(eof_value), text_.size()};
}

// Index of the first byte at or after from that is a quote, a backslash or a control
// character: long texts are scanned sixteen bytes at a time.
std::size_t PullReader::plain_run(std::size_t from) const {
    const char* data = text_.data();
    std::size_t n = text_.size(), i = from;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i below_space = _mm_set1_epi8(0x1F);
    while (i + 16 <= n) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // Unsigned c <= 0x1F is min(c, 0x1F) == c.
        __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
            _mm_cmpeq_epi8(_mm_min_epu8(chunk, below_space), chunk));
        // Bit k of the mask stands for byte k of the chunk, so the number of trailing zero bits is
        // the distance to the first special byte.
        int mask = _mm_movemask_epi8(special);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
        i += 16;
    }
#endif
    // Handles the last bytes, fewer than sixteen, or the whole run where SSE2 is absent.
    while (i < n) {
        auto c = static_cast<unsigned char>(data[i]);
        if (c == '"' || c == '\\' || c < 0x20) return i;
        ++i;
    }
    return n;
}

// Index of the closing quote of the string whose body starts at from, or npos when the
// string does not end well (decoding then finds the exact error).
std::size_t PullReader::string_end(std::size_t from) const {
    std::size_t i = from;
    for (;;) {
        i = plain_run(i);
        if (i >= text_.size() || static_cast<unsigned char>(text_[i]) < 0x20)
            return std::string_view::npos;
        if (text_[i] == '"') return i;
        // This can step one past the end when the text stops at a backslash; plain_run then
        // returns the text's size and the check above ends the loop.
        i += 2; // a backslash and the character it escapes
    }
}

namespace {

// Decodes a string over its own bytes: decoded text is never longer than its escaped form,
// so writing trails reading.
struct InPlaceSink {
    char* begin;
    std::size_t length = 0;

    std::size_t size() const { return length; }
    void append(const char* bytes, std::size_t n) {
        // Until the first escape the bytes already lie where they belong. After it source and
        // destination may overlap, which memmove allows and memcpy does not.
        if (bytes != begin + length) std::memmove(begin + length, bytes, n);
        length += n;
    }
    // The escape was read in full before this write, and it took at least two bytes, so no unread
    // input is overwritten.
    void push_back(char c) { begin[length++] = c; }
};

// Counts the decoded length of a piece without writing it.
struct CountingSink {
    std::size_t length = 0;

    std::size_t size() const { return length; }
    void append(const char*, std::size_t n) { length += n; }
    void push_back(char) { ++length; }
};

} // namespace

// Reads on from anywhere in a string body that is not inside an escape. True means that the
// closing quote was consumed, false that the text ended first; the parallel decoder relies on
// false to tell that a string goes on into the next piece. A null out checks the string without
// storing it.
template <typename Text>
bool PullReader::read_string_rest(Text* out) {
    for (;;) {
        std::size_t run = plain_run(pos_);
        if (out) out->append(text_.data() + pos_, run - pos_);
        pos_ = run;
        if (pos_ == text_.size()) return false;
        char c = text_[pos_++];
        if (c == '"') return true;
        if (c == '\\') {
            read_escape(out);
        } else {
            fail_here(std::string(control_character));
        }
    }
}

// Expects the cursor on the opening quote and appends to out, so a caller that reuses a text has
// to clear it first.
template <typename Text>
void PullReader::read_string(Text* out) {
    ++pos_; // opening quote
    if constexpr (!std::is_same_v<Text, InPlaceSink>) {
        if (out) {
            // One block of the right size: no growth copies left behind in freed memory.
            std::size_t end = string_end(pos_);
            // The escaped length is an upper bound for the decoded one, so the appends that follow
            // fit the block.
            if (end != std::string_view::npos) out->reserve(out->size() + (end - pos_));
        }
    }
    if (!read_string_rest(out)) throw ReadError{std::string(eof_string), text_.size()};
}

// Skipped strings are still checked in full: a bad escape or control character fails here as it
// would when decoding.
void PullReader::skip_string() {
    read_string<std::string>(nullptr);
}

// Where a piece of a string body may start at or after `from`: a position that no escape
// straddles, found by the first backslash near it (npos when there is none to be sure of).
static std::size_t piece_start(std::string_view text, std::size_t body, std::size_t from) {
    constexpr std::size_t window = 64;
    const char* data = text.data();
    std::size_t limit = std::min(text.size(), from + window);
    // Looks for a backslash in a short window only; a start is a matter of convenience, and having
    // none merely makes the piece before it longer.
    const void* found = std::memchr(data + from, '\\', limit - from);
    // No backslash for a while: any escape begun before `from` ended within six bytes.
    if (!found) return from + 6 < limit ? from + 6 : std::string_view::npos;
    auto at = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    // Backslashes just before decide whether this one starts an escape or is escaped.
    std::size_t run = 0;
    // An even count means the backslash at `at` starts an escape, an odd one that it is the second
    // half of an escaped backslash. In a\\n with `at` on the second backslash the count is 1, so
    // the piece starts at the n.
    while (at - run > body && data[at - run - 1] == '\\') {
        if (++run > window) return std::string_view::npos;
    }
    if (run % 2 == 1) return at + 1 < text.size() ? at + 1 : std::string_view::npos;
    // A low surrogate belongs with the escape before it.
    if (at + 6 <= text.size() && (data[at + 1] == 'u') && (data[at + 2] | 0x20) == 'd' &&
        std::string_view("cdefCDEF").find(data[at + 3]) != std::string_view::npos)
        return at + 6 < text.size() ? at + 6 : std::string_view::npos;
    // An escape that starts here is whole in the new piece, and a leading surrogate keeps its
    // partner with it.
    return at;
}

// Decodes in two passes over the same pieces. The first writes nothing, so when the string does
// not end well the result is none with the input still intact, and the caller can decode it in
// sequence to get the exact error.
std::optional<std::string_view> PullReader::read_long_string_in_place(std::size_t body) {
    std::vector<std::size_t> starts{body};
    for (std::size_t at = body + parallel_string_piece; at < text_.size();
         at += parallel_string_piece) {
        std::size_t start = piece_start(text_, body, at);
        // Starts have to rise strictly, so that the pieces cover the text without overlap and the
        // second pass can write to them side by side.
        if (start != std::string_view::npos && start > starts.back()) starts.push_back(start);
    }
    starts.push_back(text_.size());
    const std::size_t pieces = starts.size() - 1;
    // First every piece is checked and measured without a write; a piece ends at the next
    // piece's start, at the closing quote, or fails.
    enum class Ends : char { at_next, at_quote, badly };
    // Sized before the tasks run: each task writes to its own index alone, so no lock is needed.
    std::vector<Ends> ends(pieces);
    std::vector<std::size_t> lengths(pieces), quotes(pieces);
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t k) {
            // The view is cut at the next start, so running off its end is the normal outcome for
            // a piece in the middle of the string. Offsets stay those of the whole text because
            // the cut is only at the back.
            PullReader piece(text_.substr(0, starts[k + 1]));
            piece.pos_ = starts[k];
            CountingSink count;
            try {
                ends[k] = piece.read_string_rest(&count) ? Ends::at_quote : Ends::at_next;
            } catch (const ReadError&) {
                // Not yet an error of the string: pieces behind the closing quote hold other JSON
                // and often fail. The search below looks no further than the first piece that does
                // not run into the next one.
                ends[k] = Ends::badly;
            }
            lengths[k] = count.length;
            // The position of the closing quote when the piece ended at one; for the other
            // outcomes the value is not used.
            quotes[k] = piece.pos_ - 1;
        });
    });
    std::size_t last = 0;
    while (last < pieces && ends[last] == Ends::at_next)
        ++last;
    if (last == pieces || ends[last] != Ends::at_quote) return std::nullopt;

    // Then each piece is decoded over its own bytes, and the pieces are closed up in order.
    in_worker_pool([&] {
        // Pieces after the one with the closing quote are left out, since their bytes are not part
        // of this string. The same bytes passed the first pass, so decoding meets no error here.
        tbb::parallel_for(std::size_t{0}, last + 1, [&](std::size_t k) {
            PullReader piece(std::span<char>(writable_, starts[k + 1]));
            piece.pos_ = starts[k];
            InPlaceSink sink{writable_ + starts[k]};
            piece.read_string_rest(&sink);
        });
    });
    // Piece 0 is already in place. The others move in order, one after another: a piece's target
    // never reaches the source of a later one, because decoded text is no longer than its escapes.
    // If piece 0 shrinks from 1000 to 990 bytes, piece 1 moves ten bytes down.
    std::size_t length = lengths[0];
    for (std::size_t k = 1; k <= last; ++k) {
        std::memmove(writable_ + body + length, writable_ + starts[k], lengths[k]);
        length += lengths[k];
    }
    // The whole body counts as rewritten: what lies after the decoded text was escapes.
    rewritten_.emplace_back(body, quotes[last]);
    pos_ = quotes[last] + 1;
    return std::string_view(writable_ + body, length);
}

// Needs a reader over writable text and the cursor on the opening quote. The result is a view into
// that text, not a copy, so it lasts only as long as the buffer does. The size test looks at what
// is left of the whole text, as the string's own length is not known yet.
std::string_view PullReader::read_string_in_place() {
    const std::size_t body = pos_ + 1;
    if (text_.size() - body >= parallel_string)
        if (auto decoded = read_long_string_in_place(body)) return *decoded;
    InPlaceSink sink{writable_ + body};
    try {
        read_string(&sink);
    } catch (const ReadError&) {
        // The part decoded before the error has replaced input as well, so it is recorded before
        // the error travels on; otherwise its decoded line feeds would shift the reported line.
        rewritten_.emplace_back(body, body + sink.length);
        throw;
    }
    rewritten_.emplace_back(body, body + sink.length);
    return {sink.begin, sink.length};
}

// Too few bytes for four digits count as an unfinished string, whatever those bytes are. A wrong
// digit is consumed before the failure, so the error points at it.
unsigned PullReader::read_hex4() {
    if (text_.size() - pos_ < 4) {
        pos_ = text_.size();
        throw ReadError{std::string(eof_string), text_.size()};
    }
    unsigned value = 0;
    for (int k = 0; k < 4; ++k) {
        char c = text_[pos_++];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            fail_here(std::string(invalid_escape));
        }
        value = (value << 4) | digit;
    }
    return value;
}

// Encodes one code point in one to four bytes: U+20AC falls in the third range and becomes E2 82
// AC. Surrogates do not arrive here, since read_escape refuses or combines them first, which keeps
// the output valid UTF-8.
template <typename Text>
static void append_utf8(Text* out, char32_t c) {
    if (!out) return;
    char bytes[4];
    std::size_t n;
    if (c < 0x80) {
        bytes[0] = static_cast<char>(c);
        n = 1;
    } else if (c < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        n = 3;
    } else {
        bytes[0] = static_cast<char>(0xF0 | (c >> 18));
        bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
        n = 4;
    }
    out->append(bytes, n);
}

// Starts with the backslash already consumed and takes the rest of the escape, a surrogate pair
// counting as one.
template <typename Text>
void PullReader::read_escape(Text* out) {
    if (pos_ == text_.size()) throw ReadError{std::string(eof_string), text_.size()};
    char c = text_[pos_++];
    char decoded;
    switch (c) {
    case '"':
        decoded = '"';
        break;
    case '\\':
        decoded = '\\';
        break;
    case '/':
        decoded = '/';
        break;
    case 'b':
        decoded = '\b';
        break;
    case 'f':
        decoded = '\f';
        break;
    case 'n':
        decoded = '\n';
        break;
    case 'r':
        decoded = '\r';
        break;
    case 't':
        decoded = '\t';
        break;
    case 'u': {
        unsigned first = read_hex4();
        // A trailing surrogate can only come second; inside a pair it is consumed below and never
        // reaches this test.
        if (first >= 0xDC00 && first <= 0xDFFF) fail_here(std::string(lone_surrogate));
        if (first < 0xD800 || first > 0xDBFF) return append_utf8(out, first);
        // A leading surrogate needs a trailing one as the very next escape.
        for (char expected : {'\\', 'u'}) {
            if (pos_ == text_.size()) throw ReadError{std::string(eof_string), text_.size()};
            if (text_[pos_++] != expected) fail_here(std::string(unexpected_end_of_hex));
        }
        unsigned second = read_hex4();
        if (second < 0xDC00 || second > 0xDFFF) fail_here(std::string(lone_surrogate));
        // Each half carries ten bits. For D83D and DE00 they are 3D and 200, joined F600, and with
        // 10000 added U+1F600.
        return append_utf8(out, 0x10000 + (((first - 0xD800) << 10) | (second - 0xDC00)));
    }
    default:
        fail_here(std::string(invalid_escape));
    }
    if (out) out->push_back(decoded);
}

static bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Expects the cursor on a minus sign or a digit. It checks the grammar while it builds the
// integer, and begin and end keep the place of the number in the text. Without convert a floating
// number is only checked and d is not computed, which is enough for skipping.
JsonNumber PullReader::read_number(bool convert) {
    JsonNumber number;
    number.begin = pos_;
    bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    if (pos_ == text_.size()) fail_value_eof();
    char first = text_[pos_++];
    std::uint64_t magnitude = 0;
    bool too_long = false;
    if (first == '0') {
        // A leading zero stands alone: 0 and 0.5 pass, 01 fails at the 1.
        if (pos_ < text_.size() && is_digit(text_[pos_])) fail_at_peek(std::string(invalid_number));
    } else if (is_digit(first)) {
        magnitude = static_cast<std::uint64_t>(first - '0');
        while (pos_ < text_.size() && is_digit(text_[pos_])) {
            auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
            // Tests before multiplying, so nothing wraps. At 1844674407370955161 a further 5 gives
            // exactly UINT64_MAX and fits, while a 6 does not. The remaining digits are still
            // consumed, and the number becomes a floating one instead of an error.
            if (!too_long && (magnitude > (UINT64_MAX - digit) / 10)) too_long = true;
            if (!too_long) magnitude = magnitude * 10 + digit;
            ++pos_;
        }
    } else {
        fail_here(std::string(invalid_number));
    }
    bool floating = too_long;
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        if (pos_ == text_.size()) fail_value_eof();
        if (!is_digit(text_[pos_])) fail_at_peek(std::string(invalid_number));
        while (pos_ < text_.size() && is_digit(text_[pos_]))
            ++pos_;
        floating = true;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (pos_ == text_.size()) fail_value_eof();
        if (!is_digit(text_[pos_++])) fail_here(std::string(invalid_number));
        while (pos_ < text_.size() && is_digit(text_[pos_]))
            ++pos_;
        floating = true;
    }
    number.end = pos_;

    if (!floating && !negative) {
        number.kind = JsonNumber::Kind::unsigned_integer;
        // Integers without a sign come here, zero included; -0 takes the next branch and becomes
        // the negative integer 0.
        number.u = magnitude;
    } else if (!floating && magnitude <= (std::uint64_t{1} << 63)) {
        number.kind = JsonNumber::Kind::negative_integer;
        // 2^63 has no positive int64_t to negate, so the smallest value is given directly.
        // Anything below it is treated as floating.
        number.i = magnitude == (std::uint64_t{1} << 63) ? INT64_MIN
                                                         : -static_cast<std::int64_t>(magnitude);
    } else {
        number.kind = JsonNumber::Kind::floating;
        if (!convert) return number;
        const char* begin = text_.data() + number.begin;
        const char* end = text_.data() + number.end;
        auto parsed = std::from_chars(begin, end, number.d);
        if (parsed.ec == std::errc::result_out_of_range) {
            // from_chars refuses underflow too; strtod tells overflow (HUGE_VAL) from it.
            std::string lexeme(begin, end);
            // strtod needs a terminating zero, hence the copy. 1e400 comes back infinite and is
            // refused; 1e-400 becomes 0 and is accepted.
            double value = std::strtod(lexeme.c_str(), nullptr);
            if (std::isinf(value)) fail_here(std::string(number_out_of_range));
            number.d = value;
        }
    }
    return number;
}

// The caller has matched and consumed the first letter. What follows the word is not looked at:
// the next read finds out whether it belongs there.
void PullReader::read_word_rest(std::string_view rest) {
    for (char expected : rest) {
        if (pos_ == text_.size()) fail_value_eof();
        if (text_[pos_++] != expected) fail_here(std::string(expected_ident));
    }
}

// Call after the opening bracket with first set to true, then once after each element. True leaves
// the cursor on the next element, false means that the closing bracket was consumed.
bool PullReader::next_element(bool& first) {
    int c = peek();
    if (c < 0) throw ReadError{std::string(eof_list), text_.size()};
    if (c == ']') {
        ++pos_;
        return false;
    }
    if (first) {
        first = false;
        return true;
    }
    if (c != ',') fail_at_peek(std::string(expected_list_comma));
    ++pos_;
    c = peek();
    // Checked here because the bracket would otherwise be reported as a missing value.
    if (c == ']') fail_at_peek(std::string(trailing_comma));
    if (c < 0) fail_value_eof();
    return true;
}

// Works as next_element does for lists, but on true it has also read the name, and the cursor is
// just behind it. A null name skips the text.
template <typename Text>
bool PullReader::next_member(bool& first, Text* name) {
    int c = peek();
    if (c < 0) throw ReadError{std::string(eof_object), text_.size()};
    if (c == '}') {
        ++pos_;
        return false;
    }
    if (first) {
        first = false;
    } else {
        if (c != ',') fail_at_peek(std::string(expected_object_comma));
        ++pos_;
        c = peek();
    }
    if (c == '"') {
        // read_string appends, so the name of the member before has to go first.
        if (name) name->clear();
        read_string(name);
        return true;
    }
    if (c == '}') fail_at_peek(std::string(trailing_comma));
    if (c < 0) fail_value_eof();
    fail_at_peek(std::string(key_not_string));
}

// An end of the text at this point is reported as an unfinished object, not as a missing value.
void PullReader::member_colon() {
    int c = peek();
    if (c == ':') {
        ++pos_;
        return;
    }
    if (c < 0) throw ReadError{std::string(eof_object), text_.size()};
    fail_at_peek(std::string(expected_colon));
}

// Walks nested values with a list of its own in place of recursion, so deep nesting costs heap and
// not call stack, and max_depth is not applied. In [1,{"a":[]}] the empty inner list completes the
// member, whose closing brace completes the object, whose closing bracket completes the outer
// list, all in the closing loop below.
void PullReader::skip_value() {
    // The open containers, innermost last, with whether their first entry is still to come.
    std::vector<char> open;
    for (;;) {
        int c = peek();
        // Turns false when a container with at least one entry was opened: its first entry must be
        // read before anything can be closed.
        bool complete = true;
        switch (c) {
        case -1:
            fail_value_eof();
        case '"':
            skip_string();
            break;
        case 't':
            ++pos_, read_word_rest("rue");
            break;
        case 'f':
            ++pos_, read_word_rest("alse");
            break;
        case 'n':
            ++pos_, read_word_rest("ull");
            break;
        case '[': {
            ++pos_;
            bool first = true;
            // An empty list is consumed here with its bracket and counts as a complete value, so
            // it is never pushed.
            if (next_element(first)) {
                open.push_back('[');
                complete = false;
            }
            break;
        }
        case '{': {
            ++pos_;
            bool first = true;
            if (next_member<std::string>(first, nullptr)) {
                member_colon();
                open.push_back('{');
                complete = false;
            }
            break;
        }
        default:
            if (c == '-' || is_digit(static_cast<char>(c))) {
                read_number(false);
            } else {
                fail_at_peek(std::string(expected_value));
            }
        }
        if (!complete) continue;
        // A value ended: close every container it completes, then go on to the next entry.
        while (!open.empty()) {
            // An entry of this container has just ended, so the next one needs a comma before it.
            bool first = false;
            if (open.back() == '[') {
                if (next_element(first)) break;
            } else if (next_member<std::string>(first, nullptr)) {
                member_colon();
                break;
            }
            open.pop_back();
        }
        if (open.empty()) return;
    }
}

// The test comes before the increment, so max_depth levels can be open and the next one is
// refused.
void PullReader::enter() {
    if (depth_ == max_depth) fail_at_peek(std::string(recursion_limit));
    ++depth_;
}

std::string quote_found_string(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        char buffer[16];
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        default:
            break;
        }
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
            out += buffer;
            continue;
        }
        auto [code_point, length] =
            c < 0x80 ? std::pair<char32_t, std::size_t>{c, 1} : decode_utf8_at(text, i);
        if (length == 0) length = 1; // not reachable: decoded strings are UTF-8
        if (length > 1 && is_unprintable(code_point)) {
            std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(code_point));
            out += buffer;
        } else {
            out.append(text, i, length);
        }
        // The loop adds the last step itself, so a three byte character moves i by two here.
        i += length - 1;
    }
    out += '"';
    return out;
}

// For a floating number d is printed, so the number must have been read with conversion on.
std::string found_number(const JsonNumber& number) {
    switch (number.kind) {
    case JsonNumber::Kind::unsigned_integer:
        return "integer `" + std::to_string(number.u) + "`";
    case JsonNumber::Kind::negative_integer:
        return "integer `" + std::to_string(number.i) + "`";
    case JsonNumber::Kind::floating:
        break;
    }
    return "floating point `" + format_f64(number.d) + "`";
}

// Describes the value found and always ends by throwing. Scalars are read in full first, which
// puts the error point behind them and lets a malformed one report its own syntax error instead of
// a wrong type.
void PullReader::invalid_type(std::string_view expected) {
    std::string found;
    int c = peek();
    switch (c) {
    case -1:
        fail_value_eof();
    case 'n':
        ++pos_, read_word_rest("ull"), found = "null";
        break;
    case 't':
        ++pos_, read_word_rest("rue"), found = "boolean `true`";
        break;
    case 'f':
        ++pos_, read_word_rest("alse"), found = "boolean `false`";
        break;
    case '"': {
        SecretString text;
        read_string(&text);
        found = "string " + quote_found_string(text.view());
        break;
    }
    case '[':
        found = "sequence"; // the error point stays before the bracket
        break;
    case '{':
        found = "map";
        break;
    default:
        if (c == '-' || is_digit(static_cast<char>(c))) {
            found = found_number(read_number());
        } else {
            fail_at_peek(std::string(expected_value));
        }
    }
    fail_here("invalid type: " + found + ", expected " + std::string(expected));
}

// The templates are defined in this file only, so other files can link to just the text types
// listed here. The in-place and counting sinks need no entry, being used in this file alone.
template void PullReader::read_string<std::string>(std::string*);
template void PullReader::read_string<SecretString>(SecretString*);
template bool PullReader::next_member<std::string>(bool&, std::string*);

} // namespace gwpp::wire
