#include "json_text.hpp"

#include "json_bytes.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

namespace gwpp::documents {

static constexpr const char* invalid_json_message =
    "The data couldn’t be written because it isn’t in the correct format.";

namespace {

// The writer's own output, byte for byte, at copy speed: session files carry megabytes of text,
// and the general writer looks at each byte of it on its own.
class CompactWriter {
public:
    std::string out;

    // False for a value JSON cannot carry: text that is not UTF-8, a number that is not finite
    // (the general writer would put null in its place without a word).
    bool value(const nlohmann::json& value) {
        switch (value.type()) {
        case nlohmann::json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ',';
                first = false;
                if (!text(key)) return false;
                out += ':';
                if (!this->value(member)) return false;
            }
            out += '}';
            return true;
        }
        case nlohmann::json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                if (!this->value(element)) return false;
            }
            out += ']';
            return true;
        }
        case nlohmann::json::value_t::string:
            return text(value.get_ref<const std::string&>());
        case nlohmann::json::value_t::number_float:
            if (!std::isfinite(value.get<double>())) return false;
            [[fallthrough]];
        default:
            out += value.dump();
            return true;
        }
    }

private:
    // The letter after the backslash, for the characters that have one.
    static constexpr auto short_escapes = [] {
        std::array<char, 128> table{};
        table['"'] = '"';
        table['\\'] = '\\';
        table['\b'] = 'b';
        table['\t'] = 't';
        table['\n'] = 'n';
        table['\f'] = 'f';
        table['\r'] = 'r';
        return table;
    }();

    bool text(const std::string& string) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(string.data());
        const std::size_t size = string.size();
        // Room for the text as it is and its quotes; an escape (one byte in, up to six out)
        // makes more room when the slack runs short.
        constexpr std::size_t slack = 64;
        out.resize(out.size() + size + 2 + slack);
        char* write = out.data() + out.size() - size - 2 - slack;
        *write++ = '"';
        std::size_t i = 0;
        while (i < size) {
            if (i + 8 <= size) {
                std::uint64_t word;
                std::memcpy(&word, bytes + i, 8);
                std::memcpy(write, &word, 8);
                const auto special = specialJsonBytes(word);
                if (special == 0) {
                    write += 8;
                    i += 8;
                    continue;
                }
                const auto plain = static_cast<std::size_t>(std::countr_zero(special) / 8);
                write += plain;
                i += plain;
            }
            const unsigned char byte = bytes[i];
            if (byte >= 0x80) {
                const auto length = utf8SequenceLength(bytes + i, size - i);
                if (length == 0) return false;
                std::memcpy(write, bytes + i, length);
                write += length;
                i += length;
            } else if (byte >= 0x20 && byte != '"' && byte != '\\') {
                *write++ = static_cast<char>(byte);
                ++i;
            } else {
                if (static_cast<std::size_t>(out.data() + out.size() - write) < size - i + 8) {
                    const auto used = static_cast<std::size_t>(write - out.data());
                    out.resize(out.size() + size / 8 + slack);
                    write = out.data() + used;
                }
                *write++ = '\\';
                if (const char escape = short_escapes[byte]) {
                    *write++ = escape;
                } else {
                    static constexpr char hex[] = "0123456789abcdef";
                    std::memcpy(write, "u00", 3);
                    write[3] = hex[byte >> 4];
                    write[4] = hex[byte & 15];
                    write += 5;
                }
                ++i;
            }
        }
        *write++ = '"';
        out.resize(static_cast<std::size_t>(write - out.data()));
        return true;
    }
};

} // namespace

Result<std::string> jsonText(const nlohmann::json& dictionary) {
    CompactWriter writer;
    if (!writer.value(dictionary)) return fail(invalid_json_message);
    return std::move(writer.out);
}

} // namespace gwpp::documents
