/*
 * Turns finished reply structures into JSON text. Each reply function fills a local JsonOut with
 * one object, member by member in a fixed sequence, and hands the text out through take() as a
 * SecretString. Static helpers pair a key with its value, and nested lists are written as a key
 * followed by a balanced begin and end, so a key must be followed by exactly one value. Separators
 * are left to JsonOut. The functions shared through the header write into an object or array that
 * the caller has already opened. Counts and flags are copied from the reply as they stand, never
 * recomputed.
 */
#include "wire/reply_writer.hpp"

namespace gwpp::wire {

static void text_field(JsonOut& out, std::string_view name, std::string_view value) {
    out.key(name);
    out.string(value);
}

// The key is written before the test, so a missing value still gives a member holding null. An
// empty string that is present stays distinct from it: "" against null.
static void optional_text_field(JsonOut& out, std::string_view name,
                                const std::optional<std::string>& value) {
    out.key(name);
    if (value) {
        out.string(*value);
    } else {
        out.null();
    }
}

// Narrower unsigned counts widen to 64 bits on the way in. A negative signed argument would
// convert too and wrap, -1 becoming 18446744073709551615, so pass unsigned values.
static void u64_field(JsonOut& out, std::string_view name, std::uint64_t value) {
    out.key(name);
    out.uint64(value);
}

static void flag_field(JsonOut& out, std::string_view name, bool value) {
    out.key(name);
    out.boolean(value);
}

// Works for whatever container can be looped over with elements that JsonOut::string accepts. The
// brackets stand outside the loop, so an empty list gives [] rather than a missing member.
template <typename Texts>
static void texts_field(JsonOut& out, std::string_view name, const Texts& texts) {
    out.key(name);
    out.begin_array();
    for (const auto& text : texts)
        out.string(text);
    out.end_array();
}

// Uses the same four keys in the same order as field_table<ImageCardPayload>, so a card written
// here can be read back by that table. Rename a key in both places or reading fails on a missing
// field.
void write_image_card(JsonOut& out, const ImageCardPayload& card) {
    out.begin_object();
    text_field(out, "id", card.id);
    u64_field(out, "position", card.position);
    text_field(out, "src", card.src);
    // The one floating-point member in these replies, hence no helper. The reader of width accepts
    // integer and fractional spellings alike, so 640 and 640.0 both read back.
    out.key("width");
    out.f64(card.width);
    out.end_object();
}

// Writes the key even for an empty list, giving []. A caller that wants the member left out has to
// test for that itself, as write_batch_reply does.
void write_image_cards_field(JsonOut& out, const ImageCards& cards) {
    out.key("image_cards");
    out.begin_array();
    for (const auto& card : cards)
        write_image_card(out, card);
    out.end_array();
}

// Takes the duration at 128 bits; sending it through u64_field would narrow it and drop the high
// half.
void write_elapsed_ms_field(JsonOut& out, u128 elapsed_ms) {
    out.key("elapsed_ms");
    out.uint128(elapsed_ms);
}

// Score and grade come first, then three lists of flat objects, then the run counters. Each list
// must be closed before the next key, since a key is valid only directly inside an object. A
// report with nothing in it still has checks, findings and bug_clusters as [].
SecretString write_audit_reply(const AuditReport& report) {
    JsonOut out;
    out.begin_object();
    u64_field(out, "score", report.score);
    text_field(out, "grade", report.grade);
    out.key("checks");
    out.begin_array();
    for (const auto& check : report.checks) {
        out.begin_object();
        text_field(out, "id", check.id);
        text_field(out, "name", check.name);
        text_field(out, "status", check.status);
        text_field(out, "detail", check.detail);
        out.end_object();
    }
    out.end_array();
    out.key("findings");
    out.begin_array();
    for (const auto& finding : report.findings) {
        out.begin_object();
        text_field(out, "severity", finding.severity);
        text_field(out, "category", finding.category);
        text_field(out, "rule", finding.rule);
        text_field(out, "file", finding.file);
        // The line goes out as a JSON number, unlike its text neighbours, so consumers must not
        // expect a string here.
        u64_field(out, "line", finding.line);
        text_field(out, "snippet", finding.snippet);
        text_field(out, "fix", finding.fix);
        out.end_object();
    }
    out.end_array();
    out.key("bug_clusters");
    out.begin_array();
    for (const auto& cluster : report.bug_clusters) {
        out.begin_object();
        text_field(out, "severity", cluster.severity);
        text_field(out, "kind", cluster.kind);
        text_field(out, "component", cluster.component);
        text_field(out, "location", cluster.location);
        text_field(out, "cause", cluster.cause);
        text_field(out, "suggestion", cluster.suggestion);
        text_field(out, "source", cluster.source);
        text_field(out, "pattern", cluster.pattern);
        u64_field(out, "count", cluster.count);
        out.end_object();
    }
    out.end_array();
    u64_field(out, "files_scanned", report.files_scanned);
    u64_field(out, "threads", report.threads);
    write_elapsed_ms_field(out, report.elapsed_ms);
    out.end_object();
    // take() comes after the outer end_object; taken earlier, the text would lack its closing
    // brace.
    return out.take();
}

SecretString write_lock_reply(const LockReply& reply) {
    JsonOut out;
    out.begin_object();
    text_field(out, "text", reply.text);
    text_field(out, "engine", reply.engine);
    out.end_object();
    return out.take();
}

// The text is passed as a view into the reply, so the reply has to stay alive until the member is
// written. image_cards is present here even when there are none.
SecretString write_unlock_reply(const UnlockReply& reply) {
    JsonOut out;
    out.begin_object();
    text_field(out, "text", reply.text.view());
    write_image_cards_field(out, reply.image_cards);
    flag_field(out, "has_bundle", reply.has_bundle);
    text_field(out, "engine", reply.engine);
    out.end_object();
    return out.take();
}

// Summarises a run over several files: the counters first, then one object per updated file, then
// the first error.
SecretString write_batch_reply(const BatchReply& reply) {
    JsonOut out;
    out.begin_object();
    text_field(out, "folder", reply.folder);
    text_field(out, "mode", reply.mode);
    u64_field(out, "processed", reply.processed);
    u64_field(out, "skipped", reply.skipped);
    u64_field(out, "failed", reply.failed);
    text_field(out, "engine", reply.engine);
    u64_field(out, "threads", reply.threads);
    write_elapsed_ms_field(out, reply.elapsed_ms);
    out.key("updated_files");
    out.begin_array();
    for (const auto& file : reply.updated_files) {
        out.begin_object();
        text_field(out, "path", file.path);
        flag_field(out, "locked", file.locked);
        // Files without cards leave the key out, so a consumer must read a missing image_cards as
        // no cards. This differs from the unlock reply, where the same case gives [].
        if (!file.image_cards.empty()) write_image_cards_field(out, file.image_cards);
        out.end_object();
    }
    out.end_array();
    // The key is present in each batch reply, with null when no error was recorded, so consumers
    // test the value and not the presence of the key.
    optional_text_field(out, "first_error", reply.first_error);
    out.end_object();
    return out.take();
}

// Page figures and headers go before the rows, and timing after them. An empty page keeps its
// headers and counts and has rows as [].
SecretString write_csv_page_reply(const CsvPageReply& reply) {
    JsonOut out;
    out.begin_object();
    flag_field(out, "structured", reply.structured);
    text_field(out, "delimiter", reply.delimiter);
    texts_field(out, "headers", reply.headers);
    u64_field(out, "total_rows", reply.total_rows);
    u64_field(out, "filtered_rows", reply.filtered_rows);
    u64_field(out, "page", reply.page);
    u64_field(out, "page_size", reply.page_size);
    u64_field(out, "column_count", reply.column_count);
    out.key("rows");
    out.begin_array();
    for (const auto& row : reply.rows) {
        out.begin_object();
        // The index comes from the row itself and not from its place in this loop, so the first
        // row of a page may carry 40 just as well as 0.
        u64_field(out, "row_index", row.row_index);
        texts_field(out, "cells", row.cells);
        out.end_object();
    }
    out.end_array();
    // The CSV replies send their duration through u64_field, so it is limited to 64 bits, while
    // the batch and email replies use the 128-bit writer.
    u64_field(out, "elapsed_ms", reply.elapsed_ms);
    u64_field(out, "threads", reply.threads);
    text_field(out, "engine", reply.engine);
    out.end_object();
    return out.take();
}

SecretString write_csv_edit_cell_reply(const CsvEditCellReply& reply) {
    JsonOut out;
    out.begin_object();
    flag_field(out, "ok", reply.ok);
    u64_field(out, "elapsed_ms", reply.elapsed_ms);
    text_field(out, "engine", reply.engine);
    out.end_object();
    return out.take();
}

// A reply without text gives "text":null next to written_in_place. Nothing here ties the two
// together, so their agreement is up to the code that fills the reply.
SecretString write_csv_smart_arrange_reply(const CsvSmartArrangeReply& reply) {
    JsonOut out;
    out.begin_object();
    optional_text_field(out, "text", reply.text);
    flag_field(out, "written_in_place", reply.written_in_place);
    texts_field(out, "headers", reply.headers);
    u64_field(out, "rows_arranged", reply.rows_arranged);
    u64_field(out, "rows_repaired", reply.rows_repaired);
    u64_field(out, "elapsed_ms", reply.elapsed_ms);
    u64_field(out, "threads", reply.threads);
    text_field(out, "engine", reply.engine);
    out.end_object();
    return out.take();
}

// The four counts are independent members. That total_before less the removals matches total_after
// is for the code filling the reply to ensure.
SecretString write_clean_emails_reply(const CleanEmailsReply& reply) {
    JsonOut out;
    out.begin_object();
    text_field(out, "text", reply.text);
    u64_field(out, "total_before", reply.total_before);
    u64_field(out, "total_after", reply.total_after);
    u64_field(out, "duplicates_removed", reply.duplicates_removed);
    u64_field(out, "domain_removed", reply.domain_removed);
    write_elapsed_ms_field(out, reply.elapsed_ms);
    out.end_object();
    return out.take();
}

// Grouped addresses become objects of a label and its emails, while other is a plain list of
// strings beside them, written even when empty.
SecretString write_pack_domains_reply(const PackDomainsReply& reply) {
    JsonOut out;
    out.begin_object();
    out.key("groups");
    out.begin_array();
    for (const auto& group : reply.groups) {
        out.begin_object();
        text_field(out, "label", group.label);
        texts_field(out, "emails", group.emails);
        out.end_object();
    }
    out.end_array();
    texts_field(out, "other", reply.other);
    u64_field(out, "total_emails", reply.total_emails);
    write_elapsed_ms_field(out, reply.elapsed_ms);
    out.end_object();
    return out.take();
}

SecretString write_extract_emails_reply(const ExtractEmailsReply& reply) {
    JsonOut out;
    out.begin_object();
    out.key("emails");
    // The whole list goes to JsonOut in one call, where the other string lists loop through
    // texts_field.
    out.string_array(reply.emails);
    u64_field(out, "total_found", reply.total_found);
    write_elapsed_ms_field(out, reply.elapsed_ms);
    out.end_object();
    return out.take();
}

SecretString write_line_transform_reply(const LineTransformReply& reply) {
    JsonOut out;
    out.begin_object();
    out.key("text");
    // The value goes through joined_string, which text_field does not call, so the key is written
    // by hand just before it.
    out.joined_string(reply.text);
    u64_field(out, "lines_before", reply.lines_before);
    u64_field(out, "lines_after", reply.lines_after);
    write_elapsed_ms_field(out, reply.elapsed_ms);
    out.end_object();
    return out.take();
}

// The five plain digests are text in each reply. The HMAC and PBKDF2 results may be absent and
// then appear as null, so the set of keys stays the same.
SecretString write_btc_hash_reply(const BtcHashReply& reply) {
    JsonOut out;
    out.begin_object();
    text_field(out, "sha256", reply.sha256);
    text_field(out, "double_sha256", reply.double_sha256);
    text_field(out, "txid_reversed", reply.txid_reversed);
    text_field(out, "ripemd160", reply.ripemd160);
    text_field(out, "hash160", reply.hash160);
    optional_text_field(out, "hmac_sha512", reply.hmac_sha512);
    optional_text_field(out, "pbkdf2_sha512", reply.pbkdf2_sha512);
    text_field(out, "engine", reply.engine);
    write_elapsed_ms_field(out, reply.elapsed_ms);
    out.end_object();
    return out.take();
}

// The tree is written as an array of levels, in the order the reply holds them, beside the root in
// its two forms.
SecretString write_btc_merkle_reply(const BtcMerkleReply& reply) {
    JsonOut out;
    out.begin_object();
    text_field(out, "root", reply.root);
    text_field(out, "root_display_txid", reply.root_display_txid);
    u64_field(out, "leaf_count", reply.leaf_count);
    out.key("levels");
    out.begin_array();
    for (const auto& level : reply.levels) {
        // The inner arrays are elements and so take no key. Levels of {a, b} and {c} come out as
        // [["a","b"],["c"]].
        out.begin_array();
        for (const auto& node : level)
            out.string(node);
        out.end_array();
    }
    out.end_array();
    text_field(out, "engine", reply.engine);
    write_elapsed_ms_field(out, reply.elapsed_ms);
    out.end_object();
    return out.take();
}

} // namespace gwpp::wire
