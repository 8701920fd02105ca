// Placeholder until the line tools land: every command refuses honestly.
#include "million_lines/million_lines.hpp"
#include "wire/not_available.hpp"

namespace gwpp::million_lines {

// The request goes unread, so its parameter has no name. The refusal is returned as a failure and
// not as an empty reply, which a caller could take for a successful run; the three commands below
// do the same.
Result<CleanEmailsReply> clean_emails(const CleanEmailsRequest&) {
    return fail(std::string(command_not_available));
}

Result<ExtractEmailsReply> extract_emails(const ExtractEmailsRequest&) {
    return fail(std::string(command_not_available));
}

Result<PackDomainsReply> pack_domains(const PackDomainsRequest&) {
    return fail(std::string(command_not_available));
}

Result<LineTransformReply> transform_lines(const LineTransformRequest&) {
    return fail(std::string(command_not_available));
}

} // namespace gwpp::million_lines
