/*
 * Sorts names by precomputed collation keys, so each comparison is a plain byte comparison rather
 * than a collator call. If no collator can be made, names fall back to byte order.
 */
#include "base/file_name_order.hpp"

#include <algorithm>
#include <memory>
#include <unicode/coll.h>
#include <unicode/unistr.h>

namespace gwpp::base {

void sortByFileName(std::vector<std::string>& names) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !collator) {
        std::stable_sort(names.begin(), names.end());
        return;
    }
    // Secondary strength keeps accents significant but ignores case, so "a" and "A" tie and the
    // stable sort keeps their given order.
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    std::vector<std::pair<std::string, std::string>> keyed; // sort key, name
    keyed.reserve(names.size());
    for (auto& name : names) {
        const auto text = icu::UnicodeString::fromUTF8(name);
        // The first call only measures the key; the second fills it.
        const int32_t size = collator->getSortKey(text, nullptr, 0);
        std::string key(static_cast<std::size_t>(size), '\0');
        collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), size);
        keyed.emplace_back(std::move(key), std::move(name));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = std::move(keyed[i].second);
}

} // namespace gwpp::base
