/*
 * Reads request texts into typed structures by two routes that meet in parse(). The parse_*
 * functions take a read-only text and the result owns its strings, while parse_in_place takes a
 * writable buffer that decoding may change. Field rules come from the tables in
 * request_tables.hpp, applied by read_whole. A ReadError ends here as a failed Result.
 */
#include "wire/request_reader.hpp"

#include "wire/request_tables.hpp"

namespace gwpp::wire {

// The reader is a parameter, so it outlives the try block and the handler can still ask it for the
// text. Exceptions other than ReadError pass through.
template <typename S>
static Result<S> parse(PullReader reader) {
    try {
        return read_whole<S>(reader);
    } catch (const ReadError& error) {
        // rewritten() goes along because decoding in place may already have changed the bytes that
        // the error position refers to.
        return fail(render_read_error(reader.text(), error, reader.rewritten()));
    }
}

template <typename S>
static Result<S> parse_text(std::string_view text) {
    return parse<S>(PullReader(text));
}

// Only RequestText members become views into the buffer; std::string and SecretString members are
// still copied.
template <typename S>
Result<S> parse_in_place(std::span<char> text) {
    return parse<S>(PullReader(text));
}

// The template body is visible only in this source file, so a request type without a line here
// fails to link when used elsewhere.
template Result<LockReq> parse_in_place(std::span<char>);
template Result<UnlockReq> parse_in_place(std::span<char>);
template Result<RecoverReq> parse_in_place(std::span<char>);
template Result<BatchReq> parse_in_place(std::span<char>);
template Result<CleanEmailsRequest> parse_in_place(std::span<char>);
template Result<PackDomainsRequest> parse_in_place(std::span<char>);
template Result<BtcHashRequest> parse_in_place(std::span<char>);
template Result<AuditRequest> parse_in_place(std::span<char>);
template Result<CsvPageRequest> parse_in_place(std::span<char>);
template Result<CsvEditCellRequest> parse_in_place(std::span<char>);
template Result<CsvSmartArrangeRequest> parse_in_place(std::span<char>);
template Result<ExtractEmailsRequest> parse_in_place(std::span<char>);
template Result<LineTransformRequest> parse_in_place(std::span<char>);
template Result<BtcMerkleRequest> parse_in_place(std::span<char>);

Result<LockReq> parse_lock_req(std::string_view text) {
    return parse_text<LockReq>(text);
}
Result<UnlockReq> parse_unlock_req(std::string_view text) {
    return parse_text<UnlockReq>(text);
}
Result<RecoverReq> parse_recover_req(std::string_view text) {
    return parse_text<RecoverReq>(text);
}
Result<BatchReq> parse_batch_req(std::string_view text) {
    return parse_text<BatchReq>(text);
}

Result<CleanEmailsRequest> parse_clean_emails_request(std::string_view text) {
    return parse_text<CleanEmailsRequest>(text);
}

Result<PackDomainsRequest> parse_pack_domains_request(std::string_view text) {
    return parse_text<PackDomainsRequest>(text);
}

Result<BtcHashRequest> parse_btc_hash_request(std::string_view text) {
    return parse_text<BtcHashRequest>(text);
}

Result<AuditRequest> parse_audit_request(std::string_view text) {
    return parse_text<AuditRequest>(text);
}

Result<CsvPageRequest> parse_csv_page_request(std::string_view text) {
    return parse_text<CsvPageRequest>(text);
}

Result<CsvEditCellRequest> parse_csv_edit_cell_request(std::string_view text) {
    return parse_text<CsvEditCellRequest>(text);
}

Result<CsvSmartArrangeRequest> parse_csv_smart_arrange_request(std::string_view text) {
    return parse_text<CsvSmartArrangeRequest>(text);
}

Result<ExtractEmailsRequest> parse_extract_emails_request(std::string_view text) {
    return parse_text<ExtractEmailsRequest>(text);
}

Result<LineTransformRequest> parse_line_transform_request(std::string_view text) {
    return parse_text<LineTransformRequest>(text);
}

// BtcMerkleRequest has no RequestText member, so its result owns its strings by either route.
Result<BtcMerkleRequest> parse_btc_merkle_request(std::string_view text) {
    return parse_text<BtcMerkleRequest>(text);
}

} // namespace gwpp::wire
