/*
 * Groups the addresses found in a text by the domain after the @, folding the mail provider's many
 * domains into one group. Groups below the least size are dissolved into one shared list; the
 * others are sorted inside in parallel and then against each other. The results hold string views,
 * not copies, so the text must outlive them.
 */
#include "million_lines/pack.hpp"

#include "common/worker_pool.hpp"
#include "million_lines/email_scan.hpp"
#include "million_lines/line_sort.hpp"
#include "million_lines/text_case.hpp"

#include <algorithm>
#include <array>
#include <tbb/parallel_for.h>
#include <unordered_map>

namespace gwpp::million_lines {

// First labels of the provider's consumer mail domains; any domain that begins with one of them
// and a dot, country variants included, is the provider's.
constexpr std::array<std::string_view, 4> provider_brand_labels{"outlook", "hotmail", "live",
                                                                "msn"};

static bool is_provider_domain(std::string_view domain) {
    return std::any_of(provider_brand_labels.begin(), provider_brand_labels.end(),
                       [domain](std::string_view brand) {
                           // The size test comes first so that the lookup of the dot stays inside
                           // the string. live.com passes, its byte at index 4 being the dot;
                           // liverpool.com and mail.live.com do not.
                           return domain.size() > brand.size() && domain.starts_with(brand) &&
                                  domain[brand.size()] == '.';
                       });
}

bool domain_group_order(const AddressGroup& a, const AddressGroup& b) {
    if (a.emails.size() != b.emails.size()) return a.emails.size() > b.emails.size();
    return a.label < b.label;
}

PackedAddresses pack_addresses(std::string_view text, std::uint64_t min_group_size) {
    PackedAddresses out;
    std::vector<std::string_view> addresses = find_emails(text, {}, true);
    out.total_emails = addresses.size();
    // With a least size of 1, an empty provider group takes the first branch of place and adds
    // nothing, instead of appearing as a group without addresses.
    std::uint64_t least = std::max<std::uint64_t>(min_group_size, 1);

    AddressGroup provider{std::string(provider_group_label), {}};
    std::unordered_map<std::string, std::vector<std::string_view>> by_domain;
    for (std::string_view address : addresses) {
        std::string domain = ascii_lower(address.substr(address.rfind('@') + 1));
        if (is_provider_domain(domain))
            provider.emails.push_back(address);
        else
            by_domain[std::move(domain)].push_back(address);
    }

    auto place = [&](AddressGroup group) {
        if (group.emails.size() < least)
            out.other.insert(out.other.end(), group.emails.begin(), group.emails.end());
        else
            out.groups.push_back(std::move(group));
    };
    place(std::move(provider));
    for (auto& [domain, emails] : by_domain)
        place(AddressGroup{"@" + domain, std::move(emails)});

    // Each task sorts the list of a different group, so the tasks need no lock.
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, out.groups.size(),
                          [&](std::size_t g) { sort_lines_ci(out.groups[g].emails); });
    });
    // The map yields its domains in no fixed order. Labels are distinct, so this sort leaves one
    // possible order even among groups of equal size.
    std::sort(out.groups.begin(), out.groups.end(), domain_group_order);
    sort_lines_ci(out.other);
    return out;
}

} // namespace gwpp::million_lines
