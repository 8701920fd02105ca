#pragma once
// The few UTF-8 text operations the audit needs: Unicode white-space trimming, cutting to a
// number of scalar values, validation, lossy decoding and ASCII case folding.

#include <cstddef>
#include <string>
#include <string_view>

namespace gwpp::security_audit {

// Removes Unicode white space from both ends.
std::string_view trim_white_space(std::string_view text);

// The first `count` Unicode scalar values of the text (all of it when shorter).
std::string_view first_scalars(std::string_view text, std::size_t count);

bool is_valid_utf8(std::string_view bytes);

// Invalid sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

std::string ascii_lower(std::string_view text);

} // namespace gwpp::security_audit
