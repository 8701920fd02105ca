#pragma once
// UTF-8 checks of decrypted and read bytes, and the printable form of file paths.

#include <string>
#include <string_view>

namespace gwpp::crypto4 {

bool is_valid_utf8(std::string_view bytes);

// Invalid sequences become U+FFFD, one per maximal invalid subpart.
std::string lossy_utf8(std::string_view bytes);

} // namespace gwpp::crypto4
