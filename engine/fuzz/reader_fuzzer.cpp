// Feeds arbitrary texts to every request reader: no input may crash, hang or overflow the
// stack, every refusal is one line naming a position inside the text, and reading in place
// changes nothing.
#include "wire/bundle.hpp"
#include "wire/request_reader.hpp"
#include "wire/unicode.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

template <typename T>
void check(const gwpp::Result<T>& result, std::string_view text) {
    if (result) return;
    const std::string& message = result.error();
    if (message.find('\n') != std::string::npos) std::abort();
    std::size_t at = message.rfind(" at line ");
    if (at == std::string::npos) std::abort();
    unsigned long line = 0, column = 0;
    if (std::sscanf(message.c_str() + at, " at line %lu column %lu", &line, &column) != 2)
        std::abort();
    std::size_t feeds = 0;
    for (char c : text)
        feeds += c == '\n';
    if (line < 1 || line > feeds + 1 || column > text.size()) std::abort();
}

// Reading in place, as the frame does, must give the same outcome as reading a copy.
template <typename S, typename T>
void same_in_place(const gwpp::Result<T>& copied, std::string_view text) {
    std::string buffer(text);
    gwpp::Result<S> in_place = gwpp::wire::parse_in_place<S>(buffer);
    if (static_cast<bool>(in_place) != static_cast<bool>(copied)) std::abort();
    if (!copied && in_place.error() != copied.error()) std::abort();
}

// For the requests with long texts, which the frame decodes in place.
template <typename S>
void check_request(const gwpp::Result<S>& copied, std::string_view text) {
    check(copied, text);
    same_in_place<S>(copied, text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!gwpp::valid_utf8(text)) return 0; // the frame refuses these before any reading
    using namespace gwpp::wire;
    check_request<gwpp::LockReq>(parse_lock_req(text), text);
    check_request<gwpp::UnlockReq>(parse_unlock_req(text), text);
    check_request<gwpp::RecoverReq>(parse_recover_req(text), text);
    check(parse_batch_req(text), text);
    check_request<gwpp::CleanEmailsRequest>(parse_clean_emails_request(text), text);
    check_request<gwpp::PackDomainsRequest>(parse_pack_domains_request(text), text);
    check(parse_btc_hash_request(text), text);
    check(parse_audit_request(text), text);
    check(parse_csv_page_request(text), text);
    check(parse_csv_edit_cell_request(text), text);
    check(parse_csv_smart_arrange_request(text), text);
    check_request<gwpp::ExtractEmailsRequest>(parse_extract_emails_request(text), text);
    check_request<gwpp::LineTransformRequest>(parse_line_transform_request(text), text);
    check(parse_btc_merkle_request(text), text);
    check(parse_decrypted_bundle(text), text);
    return 0;
}
