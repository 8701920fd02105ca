/*
 * Lower-cases and compares text, folding A to Z byte by byte and leaving text with other
 * characters to ICU.
 */
#include "csv_engine/lower_case.hpp"

#include "csv_engine/utf8_text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

namespace gwpp::csv_engine {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

bool ascii_eq_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

std::string unicode_lower(std::string_view utf8) {
    if (is_ascii(utf8)) return ascii_lower(utf8);
    std::string out;
    // The size is only a hint for the first allocation, since lower-casing can change the number
    // of bytes.
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(utf8.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0,
                              icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())),
                              sink, nullptr, status);
    // Output may be incomplete after an error, so the input is returned unchanged instead.
    if (U_FAILURE(status)) return std::string(utf8);
    return out;
}

} // namespace gwpp::csv_engine
