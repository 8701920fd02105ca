// The four line and e-mail commands as the request frame calls them.
#include "million_lines/clean.hpp"
#include "million_lines/email_scan.hpp"
#include "million_lines/million_lines.hpp"
#include "million_lines/pack.hpp"
#include "million_lines/transform.hpp"
#include "wire/elapsed_ms.hpp"

#include <algorithm>

namespace gwpp::million_lines {

// Copies the viewed text into strings, so the reply does not depend on the buffers behind the
// views.
static std::vector<std::string> owned(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

Result<LineTransformReply> transform_lines(const LineTransformRequest& request) {
    MonotonicTime start = monotonic_now();
    auto done = transform_text(request.text, request.mode,
                               {request.query, request.case_sensitive, request.use_regex});
    // A transform can fail, and its error is passed on before any reply field is filled.
    if (!done) return done.failure();
    LineTransformReply reply;
    reply.text = std::move(done->text);
    reply.lines_before = done->lines_before;
    reply.lines_after = done->lines_after;
    reply.elapsed_ms = elapsed_ms_since(start);
    return reply;
}

// Has no failure path of its own; the Result return type is there to fit the common serve
// template.
Result<CleanEmailsReply> clean_emails(const CleanEmailsRequest& request) {
    MonotonicTime start = monotonic_now();
    CleanedList cleaned =
        clean_email_list(request.text, request.deduplicate, request.remove_domains, request.sort);
    CleanEmailsReply reply;
    reply.text = std::move(cleaned.text);
    reply.total_before = cleaned.total_before;
    reply.total_after = cleaned.total_after;
    reply.duplicates_removed = cleaned.duplicates_removed;
    reply.domain_removed = cleaned.domain_removed;
    reply.elapsed_ms = elapsed_ms_since(start);
    return reply;
}

Result<ExtractEmailsReply> extract_emails(const ExtractEmailsRequest& request) {
    MonotonicTime start = monotonic_now();
    std::vector<std::string_view> found =
        find_emails(request.text, request.filter, request.deduplicate);
    ExtractEmailsReply reply;
    // Read before the reply is filled, so the time covers the search alone.
    reply.elapsed_ms = elapsed_ms_since(start);
    // Must come before the move below, which empties found and would make this count 0.
    reply.total_found = found.size();
    // The addresses stay views, with no copy per match, so the request text must outlive the reply
    // until it is written.
    reply.emails = std::move(found);
    return reply;
}

Result<PackDomainsReply> pack_domains(const PackDomainsRequest& request) {
    MonotonicTime start = monotonic_now();
    PackedAddresses packed = pack_addresses(request.text, request.min_group_size);
    PackDomainsReply reply;
    // Taken before the copying below, so the reported time covers the packing but not the building
    // of the reply.
    reply.elapsed_ms = elapsed_ms_since(start);
    reply.total_emails = packed.total_emails;
    reply.other = owned(packed.other);
    reply.groups.reserve(packed.groups.size());
    // The reference is not const because each label is moved out of its group; the addresses are
    // views and are copied by owned. After this loop packed.groups is no longer usable for its
    // labels.
    for (AddressGroup& group : packed.groups)
        reply.groups.push_back(DomainGroup{std::move(group.label), owned(group.emails)});
    return reply;
}

} // namespace gwpp::million_lines
