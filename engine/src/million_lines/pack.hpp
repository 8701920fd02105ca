#pragma once
// Grouping the distinct addresses of a text by domain, the webmail provider's as one group.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::million_lines {

constexpr std::string_view provider_group_label = "Microsoft (Outlook / Hotmail / Live / MSN)";

struct AddressGroup {
    std::string label;
    std::vector<std::string_view> emails;
};

struct PackedAddresses {
    std::vector<AddressGroup> groups;
    std::vector<std::string_view> other; // addresses of groups below the least size
    std::uint64_t total_emails = 0;
};

// min_group_size 0 counts as 1.
PackedAddresses pack_addresses(std::string_view text, std::uint64_t min_group_size);

// More addresses first, then label bytes ascending.
bool domain_group_order(const AddressGroup& a, const AddressGroup& b);

} // namespace gwpp::million_lines
