#pragma once
// Which files a project search covers: the page's file filter, and the folders the search
// walk leaves out.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::project {

inline constexpr const char* invalid_search_filter_message = "Invalid search file filter.";

// Both parts composed (NFC) and lower-cased.
struct SearchFilter {
    std::string filename;
    std::vector<std::string> extensions;
};

// NFC, then full lower-casing.
std::string normaliseForFilter(std::string_view text);

// Nothing without a "searchFilter" key; throws AppError for one of the wrong shape.
std::optional<SearchFilter> searchFilter(const nlohmann::json& request);

bool matchesSearchFilter(std::string_view name, const SearchFilter& filter);

// The file lies below a root, outside hidden, ignored and build-output folders.
bool isSearchable(const std::string& path, const std::vector<std::string>& roots);

} // namespace gwpp::project
