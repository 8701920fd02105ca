#pragma once
// The line and e-mail commands as the request frame calls them: each takes the whole request
// and returns its complete reply. Only transform_lines has failures of its own; the others
// return a Result so that a command can refuse while it is not built yet.

#include "common/result.hpp"
#include "wire/replies.hpp"
#include "wire/requests.hpp"

namespace gwpp::million_lines {

Result<CleanEmailsReply> clean_emails(const CleanEmailsRequest& request);
Result<ExtractEmailsReply> extract_emails(const ExtractEmailsRequest& request);
Result<PackDomainsReply> pack_domains(const PackDomainsRequest& request);
Result<LineTransformReply> transform_lines(const LineTransformRequest& request);

} // namespace gwpp::million_lines
