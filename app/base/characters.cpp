/*
 * Finds character boundaries with an ICU break iterator that runs over the UTF-8 bytes themselves,
 * so its positions are byte offsets, and cuts text at them.
 */
#include "base/characters.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

namespace gwpp::base {

std::vector<std::size_t> characterEnds(std::string_view utf8) {
    std::vector<std::size_t> ends;
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status);
    ubrk_setUText(breaks, text, &status);
    // ICU calls do nothing once status holds an error, so one check covers all three; on failure
    // the list stays empty.
    if (U_SUCCESS(status)) {
        ubrk_first(breaks);
        for (int32_t end = ubrk_next(breaks); end != UBRK_DONE; end = ubrk_next(breaks))
            ends.push_back(static_cast<std::size_t>(end));
    }
    ubrk_close(breaks);
    utext_close(text);
    return ends;
}

std::string_view firstCharacters(std::string_view utf8, std::size_t count) {
    if (count == 0) return {};
    const auto ends = characterEnds(utf8);
    return ends.size() <= count ? utf8 : utf8.substr(0, ends[count - 1]);
}

} // namespace gwpp::base
