/*
 * Splits UTF-8 text at ICU's character boundaries; firstGraphemes joins the leading pieces again.
 */
#include "base/graphemes.hpp"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace gwpp::base {

std::vector<std::string> graphemes(std::string_view utf8) {
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), utf8.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the whole text counts as one piece, so firstGraphemes then returns
    // all of it for a count of one or more.
    if (U_FAILURE(status)) return {std::string(utf8)};
    breaks->setText(unicode);
    std::vector<std::string> result;
    // Boundaries are UTF-16 offsets, so each piece is cut from the UnicodeString, not from utf8.
    // Empty text ends at once.
    for (int32_t start = breaks->first(), end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next()) {
        std::string piece;
        unicode.tempSubStringBetween(start, end).toUTF8String(piece);
        result.push_back(std::move(piece));
    }
    return result;
}

std::string firstGraphemes(std::string_view utf8, std::size_t count) {
    std::string kept;
    const auto parts = graphemes(utf8);
    for (std::size_t i = 0; i < parts.size() && i < count; ++i)
        kept += parts[i];
    return kept;
}

} // namespace gwpp::base
