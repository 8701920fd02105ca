#pragma once
// Bytes becoming text: lossy UTF-8 decoding and the ASCII test.

#include <string>
#include <string_view>

namespace gwpp::csv_engine {

// Valid UTF-8 unchanged; every maximal invalid subpart becomes U+FFFD.
std::string decode_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

bool is_ascii(std::string_view bytes);

} // namespace gwpp::csv_engine
