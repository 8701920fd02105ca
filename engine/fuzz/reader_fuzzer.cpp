// Feeds arbitrary texts to every request reader: no input may crash, hang or overflow the
// stack, and every refusal is one line naming a position inside the text.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!gwpp::valid_utf8(text)) return 0; // the frame refuses these before any reading
    using namespace gwpp::wire;
    check(parse_lock_req(text), text);
    check(parse_unlock_req(text), text);
    check(parse_recover_req(text), text);
    check(parse_batch_req(text), text);
    check(parse_clean_emails_request(text), text);
    check(parse_pack_domains_request(text), text);
    check(parse_btc_hash_request(text), text);
    check(parse_audit_request(text), text);
    check(parse_csv_page_request(text), text);
    check(parse_csv_edit_cell_request(text), text);
    check(parse_csv_smart_arrange_request(text), text);
    check(parse_extract_emails_request(text), text);
    check(parse_line_transform_request(text), text);
    check(parse_btc_merkle_request(text), text);
    check(parse_decrypted_bundle(text), text);
    return 0;
}
