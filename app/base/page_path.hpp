#pragma once
// File paths as the page holds them. A path is bytes and the page holds text, so every path
// the page is given goes through pathForPage and every path it sends back through
// pathFromPage: a name that is not UTF-8 then comes back as the same bytes, and a save writes
// the file that was opened.
//
// Valid UTF-8 passes unchanged. A byte that is not part of a valid sequence becomes U+FFFD (so
// it shows as a replacement character) followed by an invisible variation selector that holds
// its value: U+E0100 + (byte - 0x80). A U+FFFD of the name itself that is followed by such a
// selector (or by U+E0180) gets U+E0180 after it, so every name has exactly one page form.

#include <string>
#include <string_view>

namespace gwpp::base {

std::string pathForPage(std::string_view bytes);
std::string pathFromPage(std::string_view text);

} // namespace gwpp::base
