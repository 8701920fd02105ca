#pragma once
// The names of a split's folders and part files, made from the document's name.

#include <cstddef>
#include <string>
#include <string_view>

namespace gwpp::split_file {

inline constexpr std::size_t max_base_bytes = 160;
inline constexpr std::size_t max_extension_bytes = 48;
inline constexpr std::string_view untitled_name = "Untitled.txt";
inline constexpr std::string_view result_folder_suffix = "-parts";
inline constexpr std::string_view part_infix = "-part-";
inline constexpr std::string_view staging_prefix = ".glyphwick-split-";

// Control characters (below U+0020), ":", "\" and DEL become "_"; "/" stays.
std::string fileNameSafe(std::string_view text);

// The longest prefix of whole scalars of UTF-8 text whose bytes fit the budget.
std::string_view prefixWithinBytes(std::string_view text, std::size_t budget);

struct PartName {
    std::string base;
    std::string extension; // with its dot, or empty
};

// After the last "/", made safe, split at the last dot unless it is the first or last
// character, each piece cut to its byte budget.
PartName partNameOf(std::string_view documentName);

// base + "-part-" + number padded to max(3, digits of count) + extension.
std::string partFileName(const PartName& name, std::size_t number, std::size_t count);

} // namespace gwpp::split_file
