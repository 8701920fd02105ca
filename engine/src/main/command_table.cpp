/*
 * Maps each command word to the function that serves it and turns every result into an Outcome.
 * For a word that reads input, an instantiation of serve parses the buffer, calls the handler and
 * writes its typed reply, stopping with an error sentence at the first step that fails. Small
 * adapters unpack the request for the crypto4 calls, while info has its own function and needs no
 * request.
 */
#include "main/command_table.hpp"

#include "bitcoin_crypto/bitcoin_crypto.hpp"
#include "common/pool_size.hpp"
#include "crypto4/crypto4.hpp"
#include "csv_engine/csv_engine.hpp"
#include "main/info_command.hpp"
#include "million_lines/million_lines.hpp"
#include "security_audit/security_audit.hpp"
#include "wire/info_reply.hpp"
#include "wire/reply_writer.hpp"
#include "wire/request_reader.hpp"
#include "wire/unicode.hpp"

#include <array>
#include <string>

namespace gwpp::main {

// Takes the text by value and moves it on, so a secret reply is not duplicated here.
static Outcome reply(SecretString text) {
    return {true, std::move(text)};
}
static Outcome failure(std::string_view sentence) {
    return {false, SecretString(sentence)};
}

// "Invalid lock request: " and the reader's text.
static Outcome invalid_request_message(std::string_view word, std::string_view error) {
    std::string sentence = "Invalid " + std::string(word) + " request: " + std::string(error);
    return failure(sentence);
}

// Read, handle, write: the one path every command with a request takes. The request's long
// texts are views into the buffer, which outlives them.
template <typename Request, auto handle, auto write, auto parse = wire::parse_in_place<Request>>
static Outcome serve(std::string_view word, std::span<char> buffer) {
    Result<Request> request = parse(buffer);
    if (!request) return invalid_request_message(word, request.error());
    auto handled = handle(*request);
    // A handler's sentence goes out unchanged; only parse errors get the "Invalid ... request"
    // prefix.
    if (!handled) return failure(handled.error());
    // The reply can still hold views into the request text, as the address list of extract_emails
    // does, so it has to be written before request and buffer go away.
    return reply(write(*handled));
}

// Adapters from the whole request to the locked-file calls; the frame sets the engine tag.
static Result<LockReply> lock(const LockReq& request) {
    auto locked = crypto4::lock(request.text, request.password, request.image_cards,
                                request.recovery, request.personal_key);
    // Passes the error on under a different Result type; locked holds plain text, while this
    // function returns a LockReply.
    if (!locked) return locked.failure();
    LockReply out;
    out.text = std::move(*locked);
    return out;
}

// Shared by unlock and recover, which is why both table rows can use the same writer. The parts
// are moved out of the result, which is taken by value for that purpose.
static Result<UnlockReply> unlocked_reply(Result<crypto4::Unlocked> unlocked) {
    if (!unlocked) return unlocked.failure();
    UnlockReply out;
    out.text = std::move(unlocked->text);
    out.image_cards = std::move(unlocked->image_cards);
    out.has_bundle = unlocked->has_bundle;
    return out;
}

static Result<UnlockReply> unlock(const UnlockReq& request) {
    return unlocked_reply(crypto4::unlock(request.text, request.password, request.private_key));
}

static Result<UnlockReply> recover(const RecoverReq& request) {
    return unlocked_reply(crypto4::recover(request.text, request.answer, request.private_key));
}

// Needs no repacking, because crypto4::batch already yields a BatchReply.
static Result<BatchReply> batch(const BatchReq& request) {
    return crypto4::batch(request.folder, request.mode, request.password, request.paths,
                          request.recovery, request.image_cards_by_path, request.personal_key,
                          request.private_key);
}

// Both parameters are unused and stay only to match the signature of Command::serve.
static Outcome serve_info(std::string_view, std::span<char>) {
    char text[wire::info_reply_capacity];
    std::size_t length = wire::write_info_reply(worker_pool_size(), text);
    // The view is built from the returned length, so the text needs no terminating zero.
    return reply(SecretString(std::string_view(text, length)));
}

// An audit request of nothing but Unicode white space is the request with every key absent.
static Result<AuditRequest> parse_audit(std::span<char> buffer) {
    // Has to run before the parser, which would otherwise be given a text with no JSON in it. An
    // empty buffer takes this path too and yields the default request.
    if (trim_unicode_white_space({buffer.data(), buffer.size()}).empty()) return AuditRequest{};
    return wire::parse_in_place<AuditRequest>(buffer);
}

// Keep the array size equal to the number of rows: one row too many does not compile, but a
// missing one leaves an entry with an empty word and a null serve, which find_command would return
// for an empty argument. The flag decides whether run reads standard input before calling serve. A
// row without a fourth template argument parses with wire::parse_in_place.
static constexpr std::array<Command, 15> commands = {{
    {info_command, false, serve_info},
    {"lock", true, serve<LockReq, lock, wire::write_lock_reply>},
    {"unlock", true, serve<UnlockReq, unlock, wire::write_unlock_reply>},
    {"recover", true, serve<RecoverReq, recover, wire::write_unlock_reply>},
    {"batch", true, serve<BatchReq, batch, wire::write_batch_reply>},
    {"clean_emails", true,
     serve<CleanEmailsRequest, million_lines::clean_emails, wire::write_clean_emails_reply>},
    {"extract_emails", true,
     serve<ExtractEmailsRequest, million_lines::extract_emails, wire::write_extract_emails_reply>},
    {"pack_domains", true,
     serve<PackDomainsRequest, million_lines::pack_domains, wire::write_pack_domains_reply>},
    {"transform_lines", true,
     serve<LineTransformRequest, million_lines::transform_lines, wire::write_line_transform_reply>},
    {"csv_page", true, serve<CsvPageRequest, csv_engine::page, wire::write_csv_page_reply>},
    {"csv_edit_cell", true,
     serve<CsvEditCellRequest, csv_engine::edit_cell, wire::write_csv_edit_cell_reply>},
    {"csv_smart_arrange", true,
     serve<CsvSmartArrangeRequest, csv_engine::smart_arrange, wire::write_csv_smart_arrange_reply>},
    {"btc_hash", true, serve<BtcHashRequest, bitcoin_crypto::btc_hash, wire::write_btc_hash_reply>},
    {"btc_merkle", true,
     serve<BtcMerkleRequest, bitcoin_crypto::btc_merkle, wire::write_btc_merkle_reply>},
    {"audit", true,
     serve<AuditRequest, security_audit::run_audit, wire::write_audit_reply, parse_audit>},
}};

// The pointer refers to the static table, so it stays valid for the whole process and is not to be
// freed. Callers must check for null, the answer to an unknown word.
const Command* find_command(std::string_view word) {
    for (const Command& command : commands) {
        if (command.word == word) return &command;
    }
    return nullptr;
}

} // namespace gwpp::main
