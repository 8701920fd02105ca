/*
 * Decides what a single cell looks like by running a fixed chain of tests on its trimmed text,
 * from the strictest shapes down to plain text. The shape tests work on the bytes as they are,
 * while the word lists are compared with a lowercased copy. Because the first match wins, the
 * order of the chain is part of the result. The header test builds on the same classification, so
 * a change to one test can also change which line of a file is taken as its header.
 */
#include "csv_engine/cell_kind.hpp"

#include "csv_engine/decimal.hpp"
#include "csv_engine/lower_case.hpp"
#include "csv_engine/white_space.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace gwpp::csv_engine {

namespace {

// Compared with the whole lowercased cell, so entries must be lowercase: "Peru" matches, "Lima,
// Peru" does not.
constexpr std::array<std::string_view, 86> country_names{
    "us",
    "uk",
    "gb",
    "usa",
    "uae",
    "u.s.",
    "peru",
    "oman",
    "spain",
    "italy",
    "japan",
    "korea",
    "china",
    "india",
    "chile",
    "egypt",
    "kenya",
    "ghana",
    "qatar",
    "wales",
    "u.s.a.",
    "canada",
    "france",
    "sweden",
    "norway",
    "poland",
    "greece",
    "russia",
    "turkey",
    "taiwan",
    "brazil",
    "mexico",
    "kuwait",
    "jordan",
    "israel",
    "serbia",
    "latvia",
    "england",
    "germany",
    "belgium",
    "austria",
    "denmark",
    "finland",
    "ireland",
    "czechia",
    "romania",
    "hungary",
    "ukraine",
    "vietnam",
    "morocco",
    "algeria",
    "tunisia",
    "nigeria",
    "bahrain",
    "lebanon",
    "iceland",
    "croatia",
    "estonia",
    "portugal",
    "malaysia",
    "thailand",
    "pakistan",
    "colombia",
    "bulgaria",
    "slovakia",
    "slovenia",
    "scotland",
    "australia",
    "singapore",
    "indonesia",
    "hong kong",
    "argentina",
    "lithuania",
    "bangladesh",
    "luxembourg",
    "netherlands",
    "switzerland",
    "south korea",
    "philippines",
    "new zealand",
    "south africa",
    "saudi arabia",
    "united states",
    "united kingdom",
    "czech republic",
    "united arab emirates",
};

// Also matched as whole cells in lowercase; "not sent" is not a status.
constexpr std::array<std::string_view, 29> status_words{
    "no",        "yes",       "new",       "sent",      "open",       "paid",
    "true",      "false",     "draft",     "valid",     "active",     "failed",
    "closed",    "queued",    "unpaid",    "pending",   "bounced",    "invalid",
    "approved",  "inactive",  "verified",  "rejected",  "archived",   "contacted",
    "qualified", "converted", "completed", "published", "unverified",
};

// Searched for anywhere inside the lowercased cell, unlike the two lists above.
constexpr std::array<std::string_view, 6> verification_marks{
    "mx checked", "mx valid", "published on", "smtp checked", "deliverable", "catch-all",
};

constexpr std::size_t email_min_bytes = 5;
constexpr std::size_t email_max_bytes = 254;
constexpr std::size_t website_min_bytes = 7;
constexpr std::size_t date_bytes = 10;
constexpr std::size_t phone_min_bytes = 7;
constexpr std::size_t phone_max_bytes = 24;
constexpr std::size_t phone_min_digits = 7;
constexpr std::size_t phone_max_digits = 15;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Needs one '@' with text before it and a dotted domain after it, without white space.
bool is_email(std::string_view t) {
    if (t.size() < email_min_bytes || t.size() > email_max_bytes) return false;
    std::size_t at = t.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    std::string_view domain = t.substr(at + 1);
    if (domain.find('@') != std::string_view::npos || domain.starts_with('.')) return false;
    std::size_t dot = domain.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 2 >= domain.size()) return false;
    return !t.ends_with('.') && !contains_white_space(t);
}

bool is_website(std::string_view t) {
    if (t.size() < website_min_bytes || contains_white_space(t)) return false;
    auto starts = [&](std::string_view prefix) {
        // The size test comes first so that a cell shorter than the prefix is not compared.
        return t.size() >= prefix.size() &&
               ascii_eq_ignore_case(t.substr(0, prefix.size()), prefix);
    };
    bool prefixed = starts("http://") || starts("https://") || starts("www.");
    return prefixed && t.find('.') != std::string_view::npos;
}

// True for an empty view, so callers must check the length themselves.
bool all_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), is_digit);
}
bool is_date_separator(char c) {
    return c == '-' || c == '/';
}

bool is_date(std::string_view t) {
    // Makes the fixed offsets below valid, up to index 9.
    if (t.size() < date_bytes) return false;
    // Year first: only the first ten bytes are looked at, so a time may follow, as in "2024-05-01
    // 10:30".
    if (all_digits(t.substr(0, 4)) && is_date_separator(t[4]) && all_digits(t.substr(5, 2)) &&
        is_date_separator(t[7]) && all_digits(t.substr(8, 2)))
        return true;
    // Year last: the cell must be exactly ten bytes, as in "01/05/2024".
    return t.size() == date_bytes && all_digits(t.substr(0, 2)) && is_date_separator(t[2]) &&
           all_digits(t.substr(3, 2)) && is_date_separator(t[5]) && all_digits(t.substr(6, 4));
}

bool is_address_part(std::string_view part) {
    // At most three bytes keeps the value at 999 or less, so the sum below cannot overflow.
    if (part.empty() || part.size() > 3) return false;
    if (part.front() == '+') part.remove_prefix(1);
    // The second empty test catches a part that was only a plus sign.
    if (part.empty() || !all_digits(part)) return false;
    int value = 0;
    for (char c : part)
        value = value * 10 + (c - '0');
    return value <= 255;
}

bool is_ip_address(std::string_view t) {
    std::size_t parts = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = t.find('.', start);
        std::string_view part =
            t.substr(start, dot == std::string_view::npos ? t.npos : dot - start);
        // Stops at a fifth part or at the first bad one; the empty part between two adjacent dots
        // is bad as well.
        if (++parts > 4 || !is_address_part(part)) return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // The text can also end early: "1.2.3" leaves the loop with three parts.
    return parts == 4;
}

bool is_phone(std::string_view t) {
    if (t.size() < phone_min_bytes || t.size() > phone_max_bytes) return false;
    char first = t.front();
    if (!is_digit(first) && first != '(' && first != '+') return false;
    // A cell that starts with a digit needs a dash, space or bracket to count as a phone.
    // "555-123-4567" does, while "5551234567" falls through to Number; "+15551234567" passes
    // because of its plus.
    if (is_digit(first) && t.find_first_of("- (") == std::string_view::npos) return false;
    std::size_t digits = 0;
    for (char c : t) {
        if (is_digit(c)) {
            ++digits;
        } else if (c != ' ' && c != '(' && c != ')' && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    // The byte limits include punctuation, so the digits get a range of their own.
    return digits >= phone_min_digits && digits <= phone_max_digits;
}

template <std::size_t N>
bool is_listed(const std::array<std::string_view, N>& words, std::string_view lowered) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) {
        return w.size() == lowered.size() && w == lowered;
    });
}

// Strips leading currency signs, then drops all commas before parsing, so "$1,200" is read as
// 1200. The euro and pound signs are matched as their UTF-8 bytes.
bool is_number(std::string_view t) {
    static constexpr std::string_view dollar = "$";
    static constexpr std::string_view euro = "\xE2\x82\xAC";
    static constexpr std::string_view pound = "\xC2\xA3";
    while (true) {
        if (t.starts_with(dollar))
            t.remove_prefix(dollar.size());
        else if (t.starts_with(euro))
            t.remove_prefix(euro.size());
        else if (t.starts_with(pound))
            t.remove_prefix(pound.size());
        else
            break;
    }
    std::string digits;
    digits.reserve(t.size());
    for (char c : t)
        if (c != ',') digits.push_back(c);
    // A cell made only of signs and commas leaves nothing to parse and is not a number.
    return !digits.empty() && parse_finite_decimal(digits).has_value();
}

} // namespace

// The order settles cells that fit several tests. "2024-05-01" has eight digits and dashes and
// would also pass as a phone, so dates are tried before phones.
CellKind classify_cell(std::string_view cell) {
    std::string_view t = trim_white_space(cell);
    if (t.empty()) return CellKind::Empty;
    if (is_email(t)) return CellKind::Email;
    if (is_website(t)) return CellKind::Website;
    if (is_date(t)) return CellKind::Date;
    if (is_ip_address(t)) return CellKind::IpAddress;
    if (is_phone(t)) return CellKind::Phone;
    std::string lowered = ascii_lower(t);
    if (is_listed(country_names, lowered)) return CellKind::Country;
    if (is_listed(status_words, lowered)) return CellKind::Status;
    for (std::string_view mark : verification_marks)
        if (lowered.find(mark) != std::string::npos) return CellKind::Verification;
    if (is_number(t)) return CellKind::Number;
    return CellKind::Text;
}

// Status, Verification, Text and Empty give false, so a first line of "Name,Active" can still be a
// header.
bool is_data_kind(CellKind kind) {
    switch (kind) {
    case CellKind::Email:
    case CellKind::Website:
    case CellKind::Date:
    case CellKind::IpAddress:
    case CellKind::Phone:
    case CellKind::Country:
    case CellKind::Number:
        return true;
    default:
        return false;
    }
}

bool first_line_is_data(const std::vector<std::string>& cells) {
    return std::any_of(cells.begin(), cells.end(),
                       [](const std::string& c) { return is_data_kind(classify_cell(c)); });
}

} // namespace gwpp::csv_engine
