#pragma once
// The request readers: the whole request text (valid UTF-8) in, the structure or the reader's
// rendered error ("missing field `text` at line 1 column 2") out.

#include "common/result.hpp"
#include "wire/requests.hpp"

#include <span>
#include <string_view>

namespace gwpp::wire {

Result<LockReq> parse_lock_req(std::string_view text);
Result<UnlockReq> parse_unlock_req(std::string_view text);
Result<RecoverReq> parse_recover_req(std::string_view text);
Result<BatchReq> parse_batch_req(std::string_view text);
Result<CleanEmailsRequest> parse_clean_emails_request(std::string_view text);
Result<PackDomainsRequest> parse_pack_domains_request(std::string_view text);
Result<BtcHashRequest> parse_btc_hash_request(std::string_view text);
Result<AuditRequest> parse_audit_request(std::string_view text);
Result<CsvPageRequest> parse_csv_page_request(std::string_view text);
Result<CsvEditCellRequest> parse_csv_edit_cell_request(std::string_view text);
Result<CsvSmartArrangeRequest> parse_csv_smart_arrange_request(std::string_view text);
Result<ExtractEmailsRequest> parse_extract_emails_request(std::string_view text);
Result<LineTransformRequest> parse_line_transform_request(std::string_view text);
Result<BtcMerkleRequest> parse_btc_merkle_request(std::string_view text);

// Any of these requests read from a text the reader may rewrite, with the same results and
// refusals: long texts are decoded in place and the structure holds views into the text, so
// it must not outlive it.
template <typename S>
Result<S> parse_in_place(std::span<char> text);

} // namespace gwpp::wire
