#pragma once
// The replies as compact JSON, keys in their fixed order, absent optionals as null.

#include "common/secret.hpp"
#include "wire/json_out.hpp"
#include "wire/replies.hpp"

#include <string_view>

namespace gwpp::wire {

SecretString write_audit_reply(const AuditReport& report);
SecretString write_lock_reply(const LockReply& reply);
SecretString write_unlock_reply(const UnlockReply& reply);
SecretString write_batch_reply(const BatchReply& reply);
SecretString write_csv_page_reply(const CsvPageReply& reply);
SecretString write_csv_edit_cell_reply(const CsvEditCellReply& reply);
SecretString write_csv_smart_arrange_reply(const CsvSmartArrangeReply& reply);
SecretString write_clean_emails_reply(const CleanEmailsReply& reply);
SecretString write_pack_domains_reply(const PackDomainsReply& reply);
SecretString write_extract_emails_reply(const ExtractEmailsReply& reply);
SecretString write_line_transform_reply(const LineTransformReply& reply);
SecretString write_btc_hash_reply(const BtcHashReply& reply);
SecretString write_btc_merkle_reply(const BtcMerkleReply& reply);

// One card object {id, position, src, width} as the next element of the array being written.
void write_image_card(JsonOut& out, const ImageCardPayload& card);
// The member image_cards with its list.
void write_image_cards_field(JsonOut& out, const ImageCards& cards);
void write_elapsed_ms_field(JsonOut& out, u128 elapsed_ms);

} // namespace gwpp::wire
