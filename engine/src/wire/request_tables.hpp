/*
 * Describes, at compile time, how JSON maps onto each request structure. The structure reader in
 * typed_reader.hpp looks an object's keys up in these tables, and for the array form walks the
 * entries by position, so reordering entries changes which array element fills which member. The
 * kind decides what may be null or missing. Nested structures are reached through the member's own
 * type, as LockReq reaches RecoveryInput, and their tables stand first because a specialisation
 * must be declared before a use that would instantiate it.
 */
#pragma once
// The field table of every request structure: keys in declaration order, their kinds and
// the structure's name in error texts.

#include "wire/requests.hpp"
#include "wire/typed_reader.hpp"

namespace gwpp::wire {

using enum FieldKind;

// The array form of a card is [id, position, src, width]. A position of -1 is refused, as the
// member is unsigned, while a width may be written as an integer.
template <>
struct field_table<ImageCardPayload> {
    using S = ImageCardPayload;
    // Shows up in error texts: the array ["a",3] ends before src and gives "invalid length 2,
    // expected struct ImageCardPayload with 4 elements".
    static constexpr std::string_view name = "ImageCardPayload";
    static constexpr Field<S> fields[] = {
        {"id", required, read_member<&S::id>},
        {"position", required, read_member<&S::position>},
        {"src", required, read_member<&S::src>},
        {"width", required, read_member<&S::width>},
    };
};

// Both parts must be given once a recovery is present. An empty string satisfies this table, as
// only presence and type are tested.
template <>
struct field_table<RecoveryInput> {
    using S = RecoveryInput;
    static constexpr std::string_view name = "RecoveryInput";
    static constexpr Field<S> fields[] = {
        {"question", required, read_member<&S::question>},
        {"answer", required, read_member<&S::answer>},
    };
};

// Leaving require_private_key out means false, but an explicit null is refused because the member
// is a plain bool.
template <>
struct field_table<PersonalKeyLockInput> {
    using S = PersonalKeyLockInput;
    static constexpr std::string_view name = "PersonalKeyLockInput";
    static constexpr Field<S> fields[] = {
        {"spki_b64", required, read_member<&S::spki_b64>},
        {"require_private_key", defaulted, read_member<&S::require_private_key>},
    };
};

// One log entry lacking a field fails the whole request that carries it, not just that entry.
template <>
struct field_table<RuntimeLogInput> {
    using S = RuntimeLogInput;
    static constexpr std::string_view name = "RuntimeLogInput";
    static constexpr Field<S> fields[] = {
        {"level", required, read_member<&S::level>},
        {"source", required, read_member<&S::source>},
        {"message", required, read_member<&S::message>},
    };
};

// In array form recovery must be there, if only as null: ["t","p"] is refused with invalid length
// 2, while ["t","p",null] is read with no cards and no personal key. An object may simply omit it.
template <>
struct field_table<LockReq> {
    using S = LockReq;
    static constexpr std::string_view name = "LockReq";
    static constexpr Field<S> fields[] = {
        {"text", required, read_member<&S::text>},
        {"password", required, read_member<&S::password>},
        {"recovery", optional, read_member<&S::recovery>},
        {"image_cards", defaulted, read_member<&S::image_cards>},
        {"personal_key", optional_left_off, read_member<&S::personal_key>},
    };
};

// The private key may be missing from the end, so ["t","p"] is a complete request.
template <>
struct field_table<UnlockReq> {
    using S = UnlockReq;
    static constexpr std::string_view name = "UnlockReq";
    static constexpr Field<S> fields[] = {
        {"text", required, read_member<&S::text>},
        {"password", required, read_member<&S::password>},
        {"private_key", optional_left_off, read_member<&S::private_key>},
    };
};

// Same shape as UnlockReq with an answer in second place. In array form the two cannot be told
// apart, so the caller has to pick the right reader.
template <>
struct field_table<RecoverReq> {
    using S = RecoverReq;
    static constexpr std::string_view name = "RecoverReq";
    static constexpr Field<S> fields[] = {
        {"text", required, read_member<&S::text>},
        {"answer", required, read_member<&S::answer>},
        {"private_key", optional_left_off, read_member<&S::private_key>},
    };
};

// An array must reach at least recovery, its fifth element. With image_cards_by_path, none and an
// empty map remain distinct. The mode is read as free text, and its value is not checked here.
template <>
struct field_table<BatchReq> {
    using S = BatchReq;
    static constexpr std::string_view name = "BatchReq";
    static constexpr Field<S> fields[] = {
        {"folder", required, read_member<&S::folder>},
        {"mode", required, read_member<&S::mode>},
        {"password", required, read_member<&S::password>},
        {"paths", required, read_member<&S::paths>},
        {"recovery", optional, read_member<&S::recovery>},
        {"image_cards_by_path", optional_left_off, read_member<&S::image_cards_by_path>},
        {"personal_key", optional_left_off, read_member<&S::personal_key>},
        {"private_key", optional_left_off, read_member<&S::private_key>},
    };
};

// With only text given, deduplicate and sort are both true and remove_domains is empty, from the
// member initializers.
template <>
struct field_table<CleanEmailsRequest> {
    using S = CleanEmailsRequest;
    static constexpr std::string_view name = "CleanEmailsRequest";
    static constexpr Field<S> fields[] = {
        {"text", required, read_member<&S::text>},
        {"deduplicate", defaulted, read_member<&S::deduplicate>},
        {"remove_domains", defaulted, read_member<&S::remove_domains>},
        {"sort", defaulted, read_member<&S::sort>},
    };
};

// read_usize_member is used so that a bad number is reported as expecting usize rather than u64.
// Leaving min_group_size out gives 10; an explicit 0 is accepted here.
template <>
struct field_table<PackDomainsRequest> {
    using S = PackDomainsRequest;
    static constexpr std::string_view name = "PackDomainsRequest";
    static constexpr Field<S> fields[] = {
        {"text", required, read_member<&S::text>},
        {"min_group_size", defaulted, read_usize_member<&S::min_group_size>},
    };
};

// The encoding default of utf8 helps only the object form, because the optional entries after it
// must be present in an array. The array ["x"] is reported as invalid length 2, the index of the
// first entry that may not be missing. An iteration count of 4294967296 is refused, being one
// above the 32-bit maximum.
template <>
struct field_table<BtcHashRequest> {
    using S = BtcHashRequest;
    static constexpr std::string_view name = "BtcHashRequest";
    static constexpr Field<S> fields[] = {
        {"input", required, read_member<&S::input>},
        {"input_encoding", defaulted, read_member<&S::input_encoding>},
        {"hmac_key", optional, read_member<&S::hmac_key>},
        {"pbkdf2_salt", optional, read_member<&S::pbkdf2_salt>},
        {"pbkdf2_iterations", optional, read_member<&S::pbkdf2_iterations>},
        {"pbkdf2_bytes", optional, read_usize_member<&S::pbkdf2_bytes>},
    };
};

// Nothing is required, so both {} and [] read as a request with no sources and no logs.
// runtime_logs still refuses null.
template <>
struct field_table<AuditRequest> {
    using S = AuditRequest;
    static constexpr std::string_view name = "AuditRequest";
    static constexpr Field<S> fields[] = {
        {"bundle_resources_dir", optional_left_off, read_member<&S::bundle_resources_dir>},
        {"scan_dir", optional_left_off, read_member<&S::scan_dir>},
        {"inline_file_name", optional_left_off, read_member<&S::inline_file_name>},
        {"inline_file_text", optional_left_off, read_member<&S::inline_file_text>},
        {"runtime_logs", defaulted, read_member<&S::runtime_logs>},
    };
};

// path and text may both be none, or both set; choosing between them is left to the code using the
// request. Since sort_col is optional, an array needs seven elements, and the defaults before it
// apply only to objects. sort_dir is limited to -128 to 127.
template <>
struct field_table<CsvPageRequest> {
    using S = CsvPageRequest;
    static constexpr std::string_view name = "CsvPageRequest";
    static constexpr Field<S> fields[] = {
        {"path", optional, read_member<&S::path>},
        {"text", optional, read_member<&S::text>},
        {"filename", required, read_member<&S::filename>},
        {"page", defaulted, read_member<&S::page>},
        {"page_size", defaulted, read_member<&S::page_size>},
        {"filter", defaulted, read_member<&S::filter>},
        {"sort_col", optional, read_member<&S::sort_col>},
        {"sort_dir", defaulted, read_member<&S::sort_dir>},
    };
};

// The row is signed and the column unsigned, so a row of -1 is read while a column of -1 is
// refused.
template <>
struct field_table<CsvEditCellRequest> {
    using S = CsvEditCellRequest;
    static constexpr std::string_view name = "CsvEditCellRequest";
    static constexpr Field<S> fields[] = {
        {"path", required, read_member<&S::path>},
        {"delimiter", required, read_member<&S::delimiter>},
        {"row_index", required, read_member<&S::row_index>},
        {"col_index", required, read_member<&S::col_index>},
        {"value", required, read_member<&S::value>},
    };
};

// The required filename follows two optional entries, so the shortest array is
// [null,null,"a.csv"], which leaves write_in_place false.
template <>
struct field_table<CsvSmartArrangeRequest> {
    using S = CsvSmartArrangeRequest;
    static constexpr std::string_view name = "CsvSmartArrangeRequest";
    static constexpr Field<S> fields[] = {
        {"path", optional, read_member<&S::path>},
        {"text", optional, read_member<&S::text>},
        {"filename", required, read_member<&S::filename>},
        {"write_in_place", defaulted, read_member<&S::write_in_place>},
    };
};

// deduplicate is false when left out, the opposite of CleanEmailsRequest, so the same omission
// means different things in the two requests.
template <>
struct field_table<ExtractEmailsRequest> {
    using S = ExtractEmailsRequest;
    static constexpr std::string_view name = "ExtractEmailsRequest";
    static constexpr Field<S> fields[] = {
        {"text", required, read_member<&S::text>},
        {"filter", defaulted, read_member<&S::filter>},
        {"deduplicate", defaulted, read_member<&S::deduplicate>},
    };
};

// ["x"] is enough: mode and query stay empty and both flags false. An empty or unknown mode is not
// refused at this level.
template <>
struct field_table<LineTransformRequest> {
    using S = LineTransformRequest;
    static constexpr std::string_view name = "LineTransformRequest";
    static constexpr Field<S> fields[] = {
        {"text", required, read_member<&S::text>},
        {"mode", defaulted, read_member<&S::mode>},
        {"query", defaulted, read_member<&S::query>},
        {"case_sensitive", defaulted, read_member<&S::case_sensitive>},
        {"use_regex", defaulted, read_member<&S::use_regex>},
    };
};

// items must be given but may be []. A missing mode becomes "text".
template <>
struct field_table<BtcMerkleRequest> {
    using S = BtcMerkleRequest;
    static constexpr std::string_view name = "BtcMerkleRequest";
    static constexpr Field<S> fields[] = {
        {"items", required, read_member<&S::items>},
        {"mode", defaulted, read_member<&S::mode>},
    };
};

// The JSON key is imageCards though the member is image_cards. The spelling image_cards would
// count as an unknown key and be skipped without an error, leaving the list empty.
template <>
struct field_table<DecryptedBundleJson> {
    using S = DecryptedBundleJson;
    static constexpr std::string_view name = "DecryptedBundleJson";
    static constexpr Field<S> fields[] = {
        {"text", required, read_member<&S::text>},
        {"imageCards", defaulted, read_member<&S::image_cards>},
    };
};

} // namespace gwpp::wire
