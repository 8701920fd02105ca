#pragma once
// The request reader's cursor over one JSON text. Every error carries a byte offset; line and
// column are worked out from it only when the error is rendered. Errors are thrown as
// ReadError inside the wire module and leave it as a Result.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gwpp::wire {

struct ReadError {
    std::string message;
    std::size_t offset;
};

// Byte ranges [first, second) of the text that a reader rewrote in place, in text order.
using RewrittenRanges = std::vector<std::pair<std::size_t, std::size_t>>;

// "message at line L column C", as the user sees it. Line feeds inside rewritten ranges are
// not counted: they were escapes in the text as it was given.
std::string render_read_error(std::string_view text, const ReadError& error,
                              const RewrittenRanges& rewritten = {});

struct JsonNumber {
    enum class Kind { unsigned_integer, negative_integer, floating } kind;
    std::uint64_t u = 0; // unsigned_integer
    std::int64_t i = 0;  // negative_integer (and -0)
    double d = 0.0;      // floating
    std::size_t begin = 0, end = 0;
};

class PullReader {
public:
    // Nesting of containers read into fields, counting the outer value.
    static constexpr int max_depth = 127;

    explicit PullReader(std::string_view text) : text_(text) {}
    // A text the reader may rewrite: long strings are then decoded over their own bytes.
    explicit PullReader(std::span<char> text)
        : text_(text.data(), text.size()), writable_(text.data()) {}

    std::string_view text() const { return text_; }
    bool writable() const { return writable_ != nullptr; }
    const RewrittenRanges& rewritten() const { return rewritten_; }
    std::size_t position() const { return pos_; }

    // Skips JSON white space; the next byte, or -1 at the end of the text.
    int peek();
    void advance() { ++pos_; }

    [[noreturn]] void fail_here(std::string message) const;    // after the last byte read
    [[noreturn]] void fail_at_peek(std::string message) const; // after the byte at the cursor
    [[noreturn]] void fail_value_eof() const;

    // At the opening quote; decodes into out (nothing kept when out is null).
    template <typename Text>
    void read_string(Text* out);
    void skip_string();
    // At the opening quote of a writable text: the decoded string, a view into the text.
    std::string_view read_string_in_place();

    // At '-' or a digit. Syntax only when convert is false.
    JsonNumber read_number(bool convert = true);
    // After the first letter of true, false or null: the rest of the word.
    void read_word_rest(std::string_view rest);

    // Iteration after '[' (first) or after an element: true when an element follows, false
    // once the closing bracket is consumed.
    bool next_element(bool& first);
    // Iteration after '{' or after a member: true with the cursor after the member name's
    // closing quote, false once the closing brace is consumed.
    template <typename Text>
    bool next_member(bool& first, Text* name);
    void member_colon();

    // Any value, read and dropped without recursion however deeply it nests.
    void skip_value();

    // Entering a container read into a field: refuses the level beyond max_depth.
    void enter();
    void leave() { --depth_; }

    // The invalid-type error for whatever value starts at the cursor.
    [[noreturn]] void invalid_type(std::string_view expected);

private:
    // From the cursor to the closing quote (true, the cursor after it) or to the end of the
    // text between characters (false); an escape cut by the end is an error.
    template <typename Text>
    bool read_string_rest(Text* out);
    // A long writable string decoded by the pool, piece by piece, when it is well formed and
    // closed; nothing is changed otherwise, and the caller reads it serially.
    std::optional<std::string_view> read_long_string_in_place(std::size_t body);
    template <typename Text>
    void read_escape(Text* out);
    unsigned read_hex4();
    std::size_t plain_run(std::size_t from) const;
    std::size_t string_end(std::size_t from) const;

    std::string_view text_;
    char* writable_ = nullptr;
    RewrittenRanges rewritten_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

// The found-value text of a string in messages: quoted, kept on one line.
std::string quote_found_string(std::string_view text);
// "integer `5`" or "floating point `1.5`".
std::string found_number(const JsonNumber& number);

} // namespace gwpp::wire
