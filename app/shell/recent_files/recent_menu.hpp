#pragma once
// The rows of a "Recent Files" submenu: readable, told apart by their folders, marked when
// the file can no longer be opened.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp {

inline constexpr std::size_t recent_menu_rows = 10;
inline constexpr std::size_t recent_title_limit = 50;
inline constexpr std::size_t recent_suffix_limit = 35;
inline constexpr const char* recent_title_separator = " \u2014 ";
inline constexpr const char* unavailable_suffix = " \u2014 Unavailable";

struct RecentFileMenuEntry {
    std::string path; // standardised
    std::string title;
    bool available = false;
};

// Control characters become spaces; longer than `limit` characters, the middle gives way to
// one "…" (the result then has exactly `limit` characters).
std::string recentMenuTitle(std::string_view text, std::size_t limit);

// A regular file (links followed) the user may read.
bool isAvailableFile(const std::string& path);

// Up to 11 rows from the stored list (the 11th only says there are more than 10).
std::vector<RecentFileMenuEntry>
recentFileMenuEntries(const std::vector<std::string>& stored,
                      const std::function<bool(const std::string&)>& available = isAvailableFile);

} // namespace gwpp
