/*
 * Strips Unicode white space from UTF-8 text by comparing whole encoded forms, without decoding
 * code points. Two helpers give the byte length of a space at the front or back, or 0, which ends
 * the trimming loops. A look at one byte spares most ordinary text the walk through the table.
 */
#include "crypto4/unicode_space.hpp"

#include <array>

namespace gwpp::crypto4 {

// The 25 White_Space code points, in UTF-8.
static constexpr std::array<std::string_view, 25> space_forms = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80"};

// Every form starts with a byte below 0x21 or one of these lead bytes.
static bool may_start_space(unsigned char c) {
    return c <= 0x20 || c == 0xC2 || c == 0xE1 || c == 0xE2 || c == 0xE3;
}

// Every form ends with a byte below 0x21 or at least 0x80.
static bool may_end_space(unsigned char c) {
    return c <= 0x20 || c >= 0x80;
}

static std::size_t space_at_front(std::string_view text) {
    if (text.empty() || !may_start_space(static_cast<unsigned char>(text.front()))) return 0;
    for (std::string_view form : space_forms)
        if (text.starts_with(form)) return form.size();
    return 0;
}

static std::size_t space_at_back(std::string_view text) {
    if (text.empty() || !may_end_space(static_cast<unsigned char>(text.back()))) return 0;
    for (std::string_view form : space_forms)
        if (text.ends_with(form)) return form.size();
    return 0;
}

// The result is a view into the caller's text, so it must not outlive it.
std::string_view trim_space(std::string_view text) {
    while (std::size_t n = space_at_front(text))
        text.remove_prefix(n);
    while (std::size_t n = space_at_back(text))
        text.remove_suffix(n);
    return text;
}

SecretString remove_space(std::string_view text) {
    SecretString out;
    // The output is never longer than the input, so one reservation is enough.
    out.reserve(text.size());
    while (!text.empty()) {
        if (std::size_t n = space_at_front(text)) {
            text.remove_prefix(n);
        } else {
            // Going byte by byte does not split characters: in E2 82 AC no form matches at E2, and
            // the bytes 82 and AC cannot start one.
            out.push_back(text.front());
            text.remove_prefix(1);
        }
    }
    return out;
}

} // namespace gwpp::crypto4
