#pragma once
// The info reply. Written without the C++ runtime or any library, because the engine's
// launcher answers info before it loads anything else.

#include <cstddef>
#include <cstdint>

namespace gwpp::wire {

inline constexpr std::size_t info_reply_capacity = 256;

// Writes the reply into out (info_reply_capacity bytes) and returns its length.
std::size_t write_info_reply(std::uint64_t threads, char* out);

} // namespace gwpp::wire
