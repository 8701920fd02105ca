#pragma once
// Reading JSON values into typed fields, and structures through their field tables. A
// structure S is readable once field_table<S> names it and lists its fields in order.

#include "common/secret.hpp"
#include "wire/pull_reader.hpp"
#include "wire/request_text.hpp"

#include <array>
#include <bitset>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::wire {

enum class FieldKind {
    required,          // present in both forms; null refused unless the type is optional
    optional,          // null or absent from an object is none; the array element must be there
    optional_left_off, // as optional, and may also be missing from the end of the array
    defaulted,         // absent or missing from the end keeps the default; null refused
};

template <typename S>
struct Field {
    std::string_view key;
    FieldKind kind;
    void (*read)(PullReader&, S&);
};

// Specialised per structure: static constexpr name and fields.
template <typename S>
struct field_table;

template <typename S>
concept Readable = requires {
    field_table<S>::name;
    field_table<S>::fields;
};

// The word for unsigned machine-word fields, which share their C++ type with u64.
struct Usize {};

template <typename S>
void read_value(PullReader& reader, S& out) requires Readable<S>;

inline void read_value(PullReader& reader, std::string& out) {
    int c = reader.peek();
    if (c != '"') reader.invalid_type("a string");
    out.clear();
    reader.read_string(&out);
}

inline void read_value(PullReader& reader, SecretString& out) {
    int c = reader.peek();
    if (c != '"') reader.invalid_type("a string");
    out.wipe();
    reader.read_string(&out);
}

// In place where the reader may rewrite its text: no copy of a long text.
inline void read_value(PullReader& reader, RequestText& out) {
    int c = reader.peek();
    if (c != '"') reader.invalid_type("a string");
    if (reader.writable()) {
        out = RequestText::borrowed(reader.read_string_in_place());
    } else {
        reader.read_string(&out.own());
    }
}

inline void read_value(PullReader& reader, bool& out) {
    int c = reader.peek();
    if (c == 't') {
        reader.advance();
        reader.read_word_rest("rue");
        out = true;
    } else if (c == 'f') {
        reader.advance();
        reader.read_word_rest("alse");
        out = false;
    } else {
        reader.invalid_type("a boolean");
    }
}

inline void read_value(PullReader& reader, double& out) {
    int c = reader.peek();
    if (c != '-' && (c < '0' || c > '9')) reader.invalid_type("f64");
    JsonNumber number = reader.read_number();
    if (number.kind == JsonNumber::Kind::floating) {
        out = number.d;
    } else {
        // The nearest double, and -0 stays negative.
        std::string_view lexeme = reader.text().substr(number.begin, number.end - number.begin);
        std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), out);
    }
}

template <typename Int>
void read_integer(PullReader& reader, Int& out, std::string_view word) {
    int c = reader.peek();
    if (c != '-' && (c < '0' || c > '9')) reader.invalid_type(word);
    JsonNumber number = reader.read_number();
    switch (number.kind) {
    case JsonNumber::Kind::floating:
        reader.fail_here("invalid type: " + found_number(number) + ", expected " +
                         std::string(word));
    case JsonNumber::Kind::unsigned_integer:
        if (number.u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) break;
        out = static_cast<Int>(number.u);
        return;
    case JsonNumber::Kind::negative_integer:
        if (number.i < static_cast<std::int64_t>(std::numeric_limits<Int>::min())) break;
        out = static_cast<Int>(number.i);
        return;
    }
    reader.fail_here("invalid value: " + found_number(number) + ", expected " + std::string(word));
}

inline void read_value(PullReader& reader, std::uint64_t& out) {
    read_integer(reader, out, "u64");
}
inline void read_value(PullReader& reader, std::uint32_t& out) {
    read_integer(reader, out, "u32");
}
inline void read_value(PullReader& reader, std::int64_t& out) {
    read_integer(reader, out, "i64");
}
inline void read_value(PullReader& reader, std::int8_t& out) {
    read_integer(reader, out, "i8");
}

template <typename T>
void read_value(PullReader& reader, std::optional<T>& out) {
    if (reader.peek() == 'n') {
        reader.advance();
        reader.read_word_rest("ull");
        out.reset();
        return;
    }
    read_value(reader, out.emplace());
}

template <typename T>
void read_value(PullReader& reader, std::vector<T>& out) {
    if (reader.peek() != '[') reader.invalid_type("a sequence");
    reader.enter();
    reader.advance();
    out.clear();
    bool first = true;
    while (reader.next_element(first))
        read_value(reader, out.emplace_back());
    reader.leave();
}

template <typename T>
void read_value(PullReader& reader, std::map<std::string, T>& out) {
    if (reader.peek() != '{') reader.invalid_type("a map");
    reader.enter();
    reader.advance();
    out.clear();
    bool first = true;
    std::string name;
    while (reader.next_member(first, &name)) {
        reader.member_colon();
        T value;
        read_value(reader, value);
        out.insert_or_assign(name, std::move(value)); // a repeated name keeps its last value
    }
    reader.leave();
}

template <typename S>
void read_value(PullReader& reader, S& out) requires Readable<S> {
    using Table = field_table<S>;
    constexpr std::span<const Field<S>> fields(Table::fields);
    int c = reader.peek();
    if (c == '{') {
        reader.enter();
        reader.advance();
        std::bitset<fields.size()> seen;
        bool first = true;
        std::string name;
        while (reader.next_member(first, &name)) {
            std::size_t index = 0;
            while (index < fields.size() && fields[index].key != name)
                ++index;
            if (index == fields.size()) {
                reader.member_colon();
                reader.skip_value();
                continue;
            }
            if (seen[index]) reader.fail_here("duplicate field `" + name + "`");
            seen[index] = true;
            reader.member_colon();
            fields[index].read(reader, out);
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!seen[i] && fields[i].kind == FieldKind::required)
                reader.fail_here("missing field `" + std::string(fields[i].key) + "`");
        }
        reader.leave();
    } else if (c == '[') {
        reader.enter();
        reader.advance();
        bool first = true;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (reader.next_element(first)) {
                fields[i].read(reader, out);
                continue;
            }
            // The array ended: fields that may be missing keep their defaults.
            for (std::size_t j = i; j < fields.size(); ++j) {
                if (fields[j].kind == FieldKind::required || fields[j].kind == FieldKind::optional)
                    reader.fail_here("invalid length " + std::to_string(j) + ", expected struct " +
                                     std::string(Table::name) + " with " +
                                     std::to_string(fields.size()) + " elements");
            }
            reader.leave();
            return;
        }
        // Every field is read: only the closing bracket may follow.
        int next = reader.peek();
        if (next < 0) throw ReadError{"EOF while parsing a list", reader.text().size()};
        if (next == ',') {
            reader.advance();
            next = reader.peek();
            if (next == ']') reader.fail_at_peek("trailing comma");
            if (next < 0) reader.fail_value_eof();
            reader.fail_at_peek("trailing characters");
        }
        if (next != ']') reader.fail_at_peek("expected `,` or `]`");
        reader.advance();
        reader.leave();
    } else {
        reader.invalid_type("struct " + std::string(Table::name));
    }
}

// The reader of one member, for the field tables.
template <auto Member>
void read_member(PullReader& reader, auto& out) {
    read_value(reader, out.*Member);
}

template <auto Member>
void read_usize_member(PullReader& reader, auto& out) {
    auto& field = out.*Member;
    if constexpr (requires { field.emplace(); }) {
        if (reader.peek() == 'n') {
            reader.advance();
            reader.read_word_rest("ull");
            field.reset();
            return;
        }
        read_integer(reader, field.emplace(), "usize");
    } else {
        read_integer(reader, field, "usize");
    }
}

// Reads the whole text as one S: white space only after it.
template <typename S>
S read_whole(PullReader& reader) {
    S out{};
    read_value(reader, out);
    if (reader.peek() >= 0) reader.fail_at_peek("trailing characters");
    return out;
}

template <typename S>
S read_whole(std::string_view text) {
    PullReader reader(text);
    return read_whole<S>(reader);
}

} // namespace gwpp::wire
