#include "wire/request_reader.hpp"

#include "wire/request_tables.hpp"

namespace gwpp::wire {

template <typename S>
static Result<S> parse(std::string_view text) {
    try {
        return read_whole<S>(text);
    } catch (const ReadError& error) {
        return fail(render_read_error(text, error));
    }
}

Result<LockReq> parse_lock_req(std::string_view text) {
    return parse<LockReq>(text);
}
Result<UnlockReq> parse_unlock_req(std::string_view text) {
    return parse<UnlockReq>(text);
}
Result<RecoverReq> parse_recover_req(std::string_view text) {
    return parse<RecoverReq>(text);
}
Result<BatchReq> parse_batch_req(std::string_view text) {
    return parse<BatchReq>(text);
}

Result<CleanEmailsRequest> parse_clean_emails_request(std::string_view text) {
    return parse<CleanEmailsRequest>(text);
}

Result<PackDomainsRequest> parse_pack_domains_request(std::string_view text) {
    return parse<PackDomainsRequest>(text);
}

Result<BtcHashRequest> parse_btc_hash_request(std::string_view text) {
    return parse<BtcHashRequest>(text);
}

Result<AuditRequest> parse_audit_request(std::string_view text) {
    return parse<AuditRequest>(text);
}

Result<CsvPageRequest> parse_csv_page_request(std::string_view text) {
    return parse<CsvPageRequest>(text);
}

Result<CsvEditCellRequest> parse_csv_edit_cell_request(std::string_view text) {
    return parse<CsvEditCellRequest>(text);
}

Result<CsvSmartArrangeRequest> parse_csv_smart_arrange_request(std::string_view text) {
    return parse<CsvSmartArrangeRequest>(text);
}

Result<ExtractEmailsRequest> parse_extract_emails_request(std::string_view text) {
    return parse<ExtractEmailsRequest>(text);
}

Result<LineTransformRequest> parse_line_transform_request(std::string_view text) {
    return parse<LineTransformRequest>(text);
}

Result<BtcMerkleRequest> parse_btc_merkle_request(std::string_view text) {
    return parse<BtcMerkleRequest>(text);
}

} // namespace gwpp::wire
