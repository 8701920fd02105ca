#include "wire/json_out.hpp"

#include "wire/number_format.hpp"
#include "wire/unicode.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace gwpp {

static constexpr std::size_t initial_capacity = 128;
static constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

JsonOut::JsonOut() {
    out_.reserve(initial_capacity);
}

void JsonOut::before_value() {
    if (after_value_) out_ += ',';
    after_value_ = true;
}

void JsonOut::begin_object() {
    before_value();
    out_ += '{';
    after_value_ = false;
}

void JsonOut::end_object() {
    out_ += '}';
    after_value_ = true;
}

void JsonOut::begin_array() {
    before_value();
    out_ += '[';
    after_value_ = false;
}

void JsonOut::end_array() {
    out_ += ']';
    after_value_ = true;
}

void JsonOut::key(std::string_view name) {
    string(name);
    out_ += ':';
    after_value_ = false;
}

static bool needs_care(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
}

void JsonOut::string(std::string_view text) {
    before_value();
    out_.reserve(out_.size() + text.size() + 2);
    out_ += '"';
    std::size_t i = 0, n = text.size();
    while (i < n) {
        std::size_t run = i;
        while (run < n && !needs_care(static_cast<unsigned char>(text[run])))
            ++run;
        out_.append(text.data() + i, run - i);
        i = run;
        if (i == n) break;
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // Replies must stay valid UTF-8 even if a handler let a raw byte through.
            std::size_t length = utf8_sequence_length(text.substr(i));
            if (length == 0) {
                out_ += replacement_character;
                ++i;
            } else {
                out_.append(text.data() + i, length);
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '"':
            out_ += "\\\"";
            break;
        case '\\':
            out_ += "\\\\";
            break;
        case '\b':
            out_ += "\\b";
            break;
        case '\t':
            out_ += "\\t";
            break;
        case '\n':
            out_ += "\\n";
            break;
        case '\f':
            out_ += "\\f";
            break;
        case '\r':
            out_ += "\\r";
            break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out_.append(escape, sizeof escape);
        }
        }
    }
    out_ += '"';
}

void JsonOut::uint64(std::uint64_t value) {
    before_value();
    char buffer[24];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, static_cast<std::size_t>(written.ptr - buffer));
}

void JsonOut::uint128(u128 value) {
    before_value();
    out_ += format_u128(value);
}

void JsonOut::f64(double value) {
    if (!std::isfinite(value)) return null();
    before_value();
    out_ += format_f64(value);
}

void JsonOut::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void JsonOut::null() {
    before_value();
    out_ += "null";
}

} // namespace gwpp
