#pragma once
// The name of a temporary file beside a target: a prefix, as much of the target's own name as
// fits, and the suffix that tells one writer's file from another's, within the file system's
// limit for one name.

#include <cstddef>
#include <string>
#include <string_view>

namespace gwpp {

inline constexpr std::size_t max_file_name_bytes = 255;

// `name` is valid UTF-8; when it must be shortened it is cut between characters. Prefix and
// suffix are always kept whole.
std::string temporary_file_name(std::string_view prefix, std::string_view name,
                                std::string_view suffix);

} // namespace gwpp
