#pragma once
// Every engine request as the reader fills it. A member's initializer is the value a defaulted
// field takes when it is absent; optional fields start as none. Passwords, answers, private
// keys and the long texts live in wiping storage.

#include "common/secret.hpp"
#include "wire/request_text.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gwpp {

// An image placed in a document: src is a data URL of the image. Cards travel inside locked
// files' plaintext, so their texts live in wiping storage too.
struct ImageCardPayload {
    SecretString id;
    std::uint64_t position = 0;
    SecretString src;
    double width = 0.0;
};

using ImageCards = std::vector<ImageCardPayload>;
// A path named twice keeps the cards of its last occurrence.
using ImageCardsByPath = std::map<std::string, ImageCards>;

struct RecoveryInput {
    std::string question;
    SecretString answer;
};

struct PersonalKeyLockInput {
    std::string spki_b64;
    bool require_private_key = false;
};

struct RuntimeLogInput {
    std::string level;
    std::string source;
    std::string message;
};

struct LockReq {
    RequestText text;
    SecretString password;
    std::optional<RecoveryInput> recovery;
    ImageCards image_cards;
    std::optional<PersonalKeyLockInput> personal_key;
};

struct UnlockReq {
    RequestText text;
    SecretString password;
    std::optional<SecretString> private_key;
};

struct RecoverReq {
    RequestText text;
    SecretString answer;
    std::optional<SecretString> private_key;
};

struct BatchReq {
    std::string folder;
    std::string mode;
    SecretString password;
    std::vector<std::string> paths;
    std::optional<RecoveryInput> recovery;
    std::optional<ImageCardsByPath> image_cards_by_path;
    std::optional<PersonalKeyLockInput> personal_key;
    std::optional<SecretString> private_key;
};

struct CleanEmailsRequest {
    RequestText text;
    bool deduplicate = true;
    std::vector<std::string> remove_domains;
    bool sort = true;
};

struct PackDomainsRequest {
    RequestText text;
    std::size_t min_group_size = 10;
};

struct BtcHashRequest {
    SecretString input;
    std::string input_encoding = "utf8";
    std::optional<SecretString> hmac_key;
    std::optional<std::string> pbkdf2_salt;
    std::optional<std::uint32_t> pbkdf2_iterations;
    std::optional<std::size_t> pbkdf2_bytes;
};

struct AuditRequest {
    std::optional<std::string> bundle_resources_dir;
    std::optional<std::string> scan_dir;
    std::optional<std::string> inline_file_name;
    std::optional<std::string> inline_file_text;
    std::vector<RuntimeLogInput> runtime_logs;
};

struct CsvPageRequest {
    std::optional<std::string> path;
    std::optional<std::string> text;
    std::string filename;
    std::uint64_t page = 0;
    std::uint64_t page_size = 0;
    std::string filter;
    std::optional<std::uint64_t> sort_col;
    std::int8_t sort_dir = 0;
};

struct CsvEditCellRequest {
    std::string path;
    std::string delimiter;
    std::int64_t row_index = 0;
    std::uint64_t col_index = 0;
    std::string value;
};

struct CsvSmartArrangeRequest {
    std::optional<std::string> path;
    std::optional<std::string> text;
    std::string filename;
    bool write_in_place = false;
};

struct ExtractEmailsRequest {
    RequestText text;
    std::string filter;
    bool deduplicate = false;
};

struct LineTransformRequest {
    RequestText text;
    std::string mode;
    std::string query;
    bool case_sensitive = false;
    bool use_regex = false;
};

struct BtcMerkleRequest {
    std::vector<std::string> items;
    std::string mode = "text";
};

// The plaintext bundle of a locked file that carries image cards (its key is "imageCards").
struct DecryptedBundleJson {
    SecretString text;
    ImageCards image_cards;
};

} // namespace gwpp
