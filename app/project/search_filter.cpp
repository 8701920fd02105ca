/*
 * Decides which files a project search covers, by two independent tests. searchFilter normalises
 * the request's texts once, and matchesSearchFilter puts each name through the same
 * normaliseForFilter, so that composed, decomposed and differently cased spellings compare equal.
 * isSearchable compares path components as they stand, without normalising.
 */
#include "project/search_filter.hpp"

#include "base/app_error.hpp"
#include "base/utf16_length.hpp"
#include "project/project_listing.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace gwpp::project {

std::string normaliseForFilter(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    icu::UnicodeString composed = U_SUCCESS(status) ? nfc->normalize(unicode, status) : unicode;
    if (U_FAILURE(status)) composed = unicode;
    composed.toLower(icu::Locale::getRoot());
    std::string out;
    composed.toUTF8String(out);
    return out;
}

std::optional<SearchFilter> searchFilter(const nlohmann::json& request) {
    const auto found = request.find("searchFilter");
    if (found == request.end()) return std::nullopt;
    const auto& value = *found;
    const auto invalid = [] { return makeError(invalid_search_filter_message); };
    if (!value.is_object()) throw invalid();
    const auto filename = value.find("filename");
    const auto extensions = value.find("extensions");
    if (filename == value.end() || !filename->is_string()) throw invalid();
    if (extensions == value.end() || !extensions->is_array()) throw invalid();
    SearchFilter filter{normaliseForFilter(filename->get_ref<const std::string&>()), {}};
    for (const auto& extension : *extensions) {
        if (!extension.is_string()) throw invalid();
        auto normal = normaliseForFilter(extension.get_ref<const std::string&>());
        // An extension that is empty after normalising is dropped; when none remain, the list
        // restricts nothing.
        if (!normal.empty()) filter.extensions.push_back(std::move(normal));
    }
    return filter;
}

bool matchesSearchFilter(std::string_view name, const SearchFilter& filter) {
    const std::string normal = normaliseForFilter(name);
    // An empty filename passes each name; otherwise it may stand anywhere, as "port" in
    // "Report.txt".
    if (!filter.filename.empty() && normal.find(filter.filename) == std::string::npos) return false;
    if (filter.extensions.empty()) return true;
    const std::size_t length = base::utf16Length(normal);
    // For "gz", the name "a.gz" passes with 2 + 1 < 4, while ".gz" fails with 3 < 3.
    return std::any_of(filter.extensions.begin(), filter.extensions.end(), [&](const auto& ext) {
        // A name that is only the dot and the extension has no extension.
        return base::utf16Length(ext) + 1 < length && normal.ends_with("." + ext);
    });
}

// Empty pieces are skipped: "/a//b/" gives a and b, so a trailing slash on a root changes nothing.
static std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool isSearchable(const std::string& path, const std::vector<std::string>& roots) {
    const auto parts = components(path);
    std::optional<std::size_t> depth;
    for (const auto& root : roots) {
        const auto rootParts = components(root);
        // std::equal reads as many parts of the path as the root has, so a longer root must be
        // passed over first.
        if (rootParts.size() > parts.size()) continue;
        if (!std::equal(rootParts.begin(), rootParts.end(), parts.begin())) continue;
        // The deepest root counts: with roots /a and /a/.b, the path /a/.b/c is judged from c on,
        // and the hidden .b does not exclude it.
        if (!depth || rootParts.size() > *depth) depth = rootParts.size();
    }
    // No root contains the path, or the path is itself a root.
    if (!depth || *depth == parts.size()) return false;
    for (std::size_t i = *depth; i < parts.size(); ++i) {
        const auto part = parts[i];
        if (part.starts_with('.')) return false;
        if (std::find(ignored_names.begin(), ignored_names.end(), part) != ignored_names.end())
            return false;
        // Build folder names exclude folders only; a last component with such a name stays
        // searchable.
        if (i + 1 < parts.size() && isBuildFolderName(part)) return false;
    }
    return true;
}

} // namespace gwpp::project
