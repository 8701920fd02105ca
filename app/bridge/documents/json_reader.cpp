#include "json_reader.hpp"

#include "json_bytes.hpp"

#include <bit>
#include <cstring>
#include <vector>

namespace gwpp::documents {

namespace {

using nlohmann::json;

class Reader {
public:
    explicit Reader(std::string_view text)
        : at_(reinterpret_cast<const unsigned char*>(text.data())), end_(at_ + text.size()) {
        // The general parser skips a byte-order mark at the start.
        if (text.starts_with("\xEF\xBB\xBF")) at_ += 3;
    }

    // Without recursion: nesting depth costs heap, not stack.
    bool document(json& root) {
        std::vector<json*> open; // the containers not closed yet, outermost first
        json* slot = &root;      // where the next value goes
        for (;;) {
            space();
            if (at_ == end_) return false;
            if (*at_ == '{' || *at_ == '[') {
                const bool object = *at_++ == '{';
                *slot = object ? json::object() : json::array();
                space();
                if (at_ != end_ && *at_ == (object ? '}' : ']')) {
                    ++at_;
                } else {
                    open.push_back(slot);
                    slot = object ? member(*slot) : &slot->emplace_back();
                    if (!slot) return false;
                    continue;
                }
            } else if (!scalar(*slot)) {
                return false;
            }
            // After a value: close what ends here, then find the next slot.
            for (;;) {
                space();
                if (open.empty()) return at_ == end_;
                if (at_ == end_) return false;
                json& container = *open.back();
                const bool object = container.is_object();
                if (*at_ == (object ? '}' : ']')) {
                    ++at_;
                    open.pop_back();
                    continue;
                }
                if (*at_++ != ',') return false;
                slot = object ? member(container) : &container.emplace_back();
                if (!slot) return false;
                break;
            }
        }
    }

private:
    const unsigned char* at_;
    const unsigned char* end_;

    void space() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
            ++at_;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() ||
            std::memcmp(at_, word.data(), word.size()) != 0)
            return false;
        at_ += word.size();
        return true;
    }

    bool scalar(json& slot) {
        switch (*at_) {
        case '"': {
            std::string text;
            if (!string(text)) return false;
            slot = std::move(text);
            return true;
        }
        case 't':
            slot = true;
            return literal("true");
        case 'f':
            slot = false;
            return literal("false");
        case 'n':
            slot = nullptr;
            return literal("null");
        default:
            return number(slot);
        }
    }

    // The key and its colon; answers the member's slot. A repeated key keeps its last value.
    json* member(json& object) {
        space();
        std::string key;
        if (at_ == end_ || *at_ != '"' || !string(key)) return nullptr;
        space();
        if (at_ == end_ || *at_++ != ':') return nullptr;
        return &object[std::move(key)];
    }

    // Numbers are rare here: the general parser reads the run of number characters, so its
    // choice of integer, unsigned or float stays the same.
    bool number(json& slot) {
        const unsigned char* start = at_;
        const auto numberByte = [](unsigned char c) {
            return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' ||
                   c == 'E';
        };
        while (at_ != end_ && numberByte(*at_))
            ++at_;
        if (at_ == start) return false;
        const std::string_view run(reinterpret_cast<const char*>(start),
                                   static_cast<std::size_t>(at_ - start));
        slot = json::parse(run, nullptr, false);
        return !slot.is_discarded() && slot.is_number();
    }

    bool hex4(unsigned& code) {
        if (end_ - at_ < 4) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = *at_++;
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= c - '0';
            else if (c >= 'a' && c <= 'f')
                code |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                code |= c - 'A' + 10;
            else
                return false;
        }
        return true;
    }

    // After the backslash of a \u escape: one code point, a surrogate pair taken whole.
    bool unicode(std::string& out) {
        unsigned code = 0;
        if (!hex4(code)) return false;
        if (code >= 0xDC00 && code <= 0xDFFF) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low = 0;
            if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        return true;
    }

    bool escape(std::string& out) {
        if (at_ == end_) return false;
        switch (*at_++) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            return unicode(out);
        default:
            return false;
        }
    }

    // At the opening quote; plain runs are copied eight bytes at a time.
    bool string(std::string& out) {
        ++at_;
        for (;;) {
            const unsigned char* run = at_;
            while (end_ - at_ >= 8) {
                std::uint64_t word;
                std::memcpy(&word, at_, 8);
                const auto special = specialJsonBytes(word);
                if (special != 0) {
                    at_ += std::countr_zero(special) / 8;
                    break;
                }
                at_ += 8;
            }
            while (at_ != end_ && *at_ >= 0x20 && *at_ < 0x80 && *at_ != '"' && *at_ != '\\')
                ++at_;
            out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(at_ - run));
            if (at_ == end_) return false;
            const unsigned char byte = *at_;
            if (byte == '"') return ++at_, true;
            if (byte == '\\') {
                ++at_;
                if (!escape(out)) return false;
            } else if (byte >= 0x80) {
                const auto length = utf8SequenceLength(at_, static_cast<std::size_t>(end_ - at_));
                if (length == 0) return false;
                out.append(reinterpret_cast<const char*>(at_), length);
                at_ += length;
            } else {
                return false; // a control character
            }
        }
    }
};

} // namespace

std::optional<nlohmann::json> parseJsonText(std::string_view text) {
    json root;
    Reader reader(text);
    if (!reader.document(root)) return std::nullopt;
    return root;
}

} // namespace gwpp::documents
