/*
 * Turns a note's title into a file name. The title is reduced to words with single spaces between
 * them, loses outer dots and a typed extension, is cut to length and then gets the extension back.
 * If nothing is left, a fixed name takes its place.
 */
#include "tools/quick_capture/note_file_name.hpp"

#include "base/graphemes.hpp"
#include "base/text_trim.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace gwpp::quick_capture {

namespace {

bool replacedBySpace(UChar32 c) {
    if (c == '/' || c == '\\' || c == ':') return true;
    const auto category = u_charType(c);
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

// Every piece between white space, joined by one space.
std::string joinedWords(std::string_view title) {
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(title.data(), title.size()));
    icu::UnicodeString joined;
    bool pendingSpace = false;
    for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
        const UChar32 c = unicode.char32At(i);
        if (replacedBySpace(c) || u_isUWhiteSpace(c)) {
            // The space is written only before the next kept character, so "/a: b/" becomes "a b",
            // with none at either end.
            pendingSpace = !joined.isEmpty();
            continue;
        }
        if (pendingSpace) joined.append(UChar32(' '));
        pendingSpace = false;
        joined.append(c);
    }
    std::string result;
    joined.toUTF8String(result);
    return result;
}

// Trimming one kind can bare the other, so this repeats until a pass removes nothing: ". .plan. ."
// takes two passes, and a third finds no more.
std::string_view trimSpacesAndDots(std::string_view text) {
    for (;;) {
        const auto before = text.size();
        text = base::trimWhitespaceAndNewlines(text);
        while (!text.empty() && text.front() == '.')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == '.')
            text.remove_suffix(1);
        if (text.size() == before) return text;
    }
}

bool endsWithExtension(std::string_view text) {
    if (text.size() < 3) return false;
    const auto tail = text.substr(text.size() - 3);
    return tail[0] == '.' && (tail[1] == 'm' || tail[1] == 'M') &&
           (tail[2] == 'd' || tail[2] == 'D');
}

} // namespace

std::string noteFileName(std::string_view title) {
    const std::string words = joinedWords(title);
    std::string_view name = trimSpacesAndDots(words);
    if (endsWithExtension(name)) name.remove_suffix(3);
    const std::string kept = base::firstGraphemes(name, note_name_characters);
    // The cut or the removed extension can leave a space at the end: "plan .md" is "plan " by now
    // and ends as "plan.md".
    std::string result(base::trimWhitespaceAndNewlines(kept));
    if (result.empty()) result = untitled_note_name;
    return result + note_extension;
}

} // namespace gwpp::quick_capture
