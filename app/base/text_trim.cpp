/*
 * Trims by measuring one white space character at an end of the text and cutting it off, until the
 * measured length is 0. The result is a view into the caller's bytes, so it lives only as long as
 * they do.
 */
#include "base/text_trim.hpp"

namespace gwpp::base {

namespace {

// Unicode White_Space beyond ASCII, as UTF-8 byte sequences.
constexpr std::string_view wide_spaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

bool asciiSpace(char c) {
    // The range runs from 9 to 13: tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::size_t spaceAtStart(std::string_view text) {
    if (text.empty()) return 0;
    if (asciiSpace(text.front())) return 1;
    for (auto space : wide_spaces)
        if (text.starts_with(space)) return space.size();
    return 0;
}

std::size_t spaceAtEnd(std::string_view text) {
    if (text.empty()) return 0;
    if (asciiSpace(text.back())) return 1;
    // Each sequence starts with a lead byte, so in valid UTF-8 it cannot match just the tail of
    // another character.
    for (auto space : wide_spaces)
        if (text.ends_with(space)) return space.size();
    return 0;
}

} // namespace

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    // Text of nothing but white space ends empty here, and the second loop then stops at once.
    while (std::size_t n = spaceAtStart(text))
        text.remove_prefix(n);
    while (std::size_t n = spaceAtEnd(text))
        text.remove_suffix(n);
    return text;
}

} // namespace gwpp::base
