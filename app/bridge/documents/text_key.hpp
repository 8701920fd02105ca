#pragma once
// The text key: the lower-case hex SHA-256 of a text's UTF-8 bytes. It names files in the
// application's store, so its form never changes.

#include <string>
#include <string_view>

namespace gwpp::documents {

std::string sha256Hex(std::string_view text);

} // namespace gwpp::documents
