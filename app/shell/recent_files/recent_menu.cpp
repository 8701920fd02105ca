/*
 * Turns the stored list of paths into menu rows. Paths are standardized and repeated ones dropped;
 * rows whose file names are equal apart from case then get the shortest part of their folder path
 * that tells them apart, and files that fail the availability test are marked. Normalizing and
 * lower-casing serve comparison alone: the row keeps the standardized path with its own spelling.
 */
#include "shell/recent_files/recent_menu.hpp"

#include "base/graphemes.hpp"
#include "base/path_util.hpp"
#include "base/standard_path.hpp"
#include "shell/recent_files/recent_lists.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unistd.h>

namespace gwpp {

namespace {

// Composes to NFC, so an "é" stored as one code point equals an "e" followed by a combining
// accent. When ICU reports a failure the text is used unchanged.
std::string precomposed(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    const auto normal = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
    std::string out;
    if (U_FAILURE(status)) return text;
    normal.toUTF8String(out);
    return out;
}

// The root locale keeps the result independent of the user's language; under Turkish rules "I"
// would become a dotless "ı".
std::string lowerCased(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::string lastComponent(const std::string& path) {
    if (path == "/") return "/";
    // Without a slash, rfind gives npos and the + 1 wraps to 0, so the whole text is returned.
    return path.substr(path.rfind('/') + 1);
}

// The parent folder's components, without the root.
std::vector<std::string> parentComponents(const std::string& path) {
    // Expects an absolute path, as `start` skips the root slash. For "/a/b/c.txt" `end` is 4 and
    // the parts are "a" and "b"; for "/c.txt" it is 0 and the loop does not run.
    std::vector<std::string> parts;
    const auto end = path.rfind('/');
    std::size_t start = 1;
    while (start < end) {
        const auto slash = std::min(path.find('/', start), end);
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::vector<std::string> tail(const std::vector<std::string>& parts, std::size_t count) {
    // The min keeps the iterator inside the list: asking for three of two folders gives both.
    return {parts.end() - static_cast<std::ptrdiff_t>(std::min(count, parts.size())), parts.end()};
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : "/") + part;
    return text;
}

// The shortest tail of the parent folders that differs from every same-name entry's.
std::string locationSuffix(const std::string& path, const std::vector<std::string>& others) {
    // For "/work/a/src/x.c" beside "/work/b/src/x.c", length 1 gives "src" for both, so length 2
    // is tried and "a/src" is the answer.
    const auto mine = parentComponents(path);
    if (mine.empty()) return "/";
    std::vector<std::vector<std::string>> theirs;
    for (const auto& other : others)
        theirs.push_back(parentComponents(other));
    for (std::size_t length = 1; length <= mine.size(); ++length) {
        const auto candidate = tail(mine, length);
        if (std::all_of(theirs.begin(), theirs.end(),
                        [&](const auto& parts) { return tail(parts, length) != candidate; }))
            return joined(candidate);
    }
    // Reached when no tail is unique, as for "/b/x" beside "/a/b/x", or for two names in one
    // folder that differ in case. The full parent path is then the best there is.
    return joined(mine);
}

} // namespace

std::string recentMenuTitle(std::string_view text, std::size_t limit) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    icu::UnicodeString cleaned;
    // Steps by code point, since one outside the basic plane takes two UTF-16 units and must not
    // be split.
    for (int32_t i = 0; i < unicode.length();) {
        const UChar32 c = unicode.char32At(i);
        const auto type = u_charType(c);
        cleaned.append(type == U_CONTROL_CHAR || type == U_FORMAT_CHAR ? UChar32(' ') : c);
        i += U16_LENGTH(c);
    }
    std::string plain;
    cleaned.toUTF8String(plain);
    const auto parts = base::graphemes(plain);
    if (parts.size() <= limit) return plain;
    // With a limit of 50, `head` is 25 and `rest` 24, which with the ellipsis makes 50. The limit
    // must be at least 1, or the subtraction wraps. Counting graphemes keeps an accent or a joined
    // emoji whole at the cut.
    const std::size_t head = limit / 2, rest = limit - 1 - head;
    std::string shortened;
    for (std::size_t i = 0; i < head; ++i)
        shortened += parts[i];
    shortened += "\u2026";
    for (std::size_t i = parts.size() - rest; i < parts.size(); ++i)
        shortened += parts[i];
    return shortened;
}

bool isAvailableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
}

std::vector<RecentFileMenuEntry>
recentFileMenuEntries(const std::vector<std::string>& stored,
                      const std::function<bool(const std::string&)>& available) {
    std::vector<std::string> paths;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < stored.size() && i < recent_list_limit; ++i) {
        if (!base::isAbsolutePath(stored[i])) continue;
        auto path = base::standardizePath(stored[i]);
        // The first of two equal paths stays, which in a most-recent-first list is the newer one.
        if (seen.insert(precomposed(path)).second) paths.push_back(std::move(path));
    }
    std::vector<std::string> names;
    for (const auto& path : paths)
        names.push_back(lowerCased(precomposed(lastComponent(path))));

    std::vector<RecentFileMenuEntry> rows;
    // Availability is asked for the rows that are made and no others, so at most eleven files are
    // looked up on disk.
    for (std::size_t i = 0; i < paths.size() && rows.size() <= recent_menu_rows; ++i) {
        const auto& path = paths[i];
        std::string title = recentMenuTitle(lastComponent(path), recent_title_limit);
        std::vector<std::string> sameName;
        // Compares with the whole list, not just the rows shown, so a row may carry a folder
        // although its namesake falls below the last row.
        for (std::size_t j = 0; j < paths.size(); ++j)
            if (j != i && names[j] == names[i] && paths[j] != path) sameName.push_back(paths[j]);
        if (!sameName.empty())
            title += recent_title_separator +
                     recentMenuTitle(locationSuffix(path, sameName), recent_suffix_limit);
        const bool usable = available(path);
        if (!usable) title += unavailable_suffix;
        rows.push_back({path, std::move(title), usable});
    }
    return rows;
}

} // namespace gwpp
