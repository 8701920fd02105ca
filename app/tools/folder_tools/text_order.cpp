/*
 * Gives a path its sort key: ASCII is already NFC and is copied, other text is normalised by ICU,
 * and an ICU failure falls back to the path's own bytes.
 */
#include "tools/folder_tools/text_order.hpp"

#include <algorithm>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace gwpp::folder_tools {

std::string textKey(std::string_view path) {
    if (std::all_of(path.begin(), path.end(), [](char c) { return (unsigned char)c < 0x80; }))
        return std::string(path);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(path);
    // Ill-formed bytes become U+FFFD here, so two broken paths can share a key; KeyedPath then
    // compares the paths themselves.
    const auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(path.data(), int(path.size())));
    const icu::UnicodeString normal = nfc->normalize(text, status);
    if (U_FAILURE(status)) return std::string(path);
    std::string key;
    normal.toUTF8String(key);
    return key;
}

} // namespace gwpp::folder_tools
