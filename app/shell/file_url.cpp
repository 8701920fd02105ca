/*
 * Converts between local paths and file URLs. Parsing checks the scheme and host, cuts off the
 * query or fragment and only then decodes the escapes; building escapes each byte outside a fixed
 * set.
 */
#include "shell/file_url.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace gwpp {

static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%41" becomes 4 * 16 + 1 = 65, the letter A. An incomplete or malformed escape, such as "%4" at
// the end or "%zz", stays as written.
static std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

static bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // The casts matter because std::tolower is undefined for negative char values other
               // than EOF.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::optional<FileLocation> parseFileURL(std::string_view url) {
    if (!startsWithNoCase(url, "file:")) return std::nullopt;
    std::string_view rest = url.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        const bool local =
            host.empty() || (host.size() == 9 && startsWithNoCase(host, "localhost"));
        if (!local) return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    // Cut before decoding, so that an escaped %3F or %23 remains part of the file name.
    const auto end = rest.find_first_of("?#");
    FileLocation location;
    location.hasQueryOrFragment = end != std::string_view::npos;
    location.path = percentDecode(rest.substr(0, end));
    if (location.path.empty() || location.path.front() != '/') return std::nullopt;
    return location;
}

std::string fileURLFromPath(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // "?", "#" and "%" are not in the set, so they cannot be misread when parsed back. A
        // space, byte 32, becomes "%20": 32 >> 4 is 2 and 32 & 15 is 0.
        if (std::isalnum(byte) ||
            std::string_view("/-._~!$&'()*+,;=:@").find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        }
    }
    return out;
}

} // namespace gwpp
