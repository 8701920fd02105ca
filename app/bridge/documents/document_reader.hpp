#pragma once
// Reading files into the rows the editor page opens: decoded text with its encoding and
// revision, or one error sentence for that file alone.

#include "card_records.hpp"
#include "document_encoding.hpp"

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace gwpp::documents {

inline constexpr std::size_t largest_image_bytes = 26'214'400;
inline constexpr const char* image_too_large_message = "Image file is larger than 25 MB.";

// A .csv or .tsv file longer than this opens in the grid only, without its text.
inline constexpr std::uint64_t grid_only_bytes = 64 * 1024 * 1024;
// Any other file longer than this is refused as too large to open as text.
inline constexpr std::uint64_t largest_text_bytes = 256 * 1024 * 1024;

// The MIME type of an image file name's extension (any letter case), else null.
const char* imageMimeType(const std::string& path);

// {"name","path","text","encoding"} plus "revision" and "digest" (SHA-256 of the bytes read)
// when the file did not change while it was read, and then the document's image cards when the
// store has them; an image (no encoding chosen) as
// {"name","path","text":"","encoding":"utf8","imageDataUrl","imageBytes"}; or
// {"name","error"}; a long table (no encoding chosen) as
// {"name","path","encoding":"utf8","gridOnly":true,"bytes","revision"}. Never fails.
nlohmann::json readDocument(const std::string& path, std::optional<DocumentEncoding> requested,
                            std::optional<DocumentEncoding> fallback,
                            const CardRecords* cards = nullptr);

// One row per path, in order.
nlohmann::json readDocuments(const std::vector<std::string>& paths,
                             std::optional<DocumentEncoding> requested,
                             std::optional<DocumentEncoding> fallback,
                             const CardRecords* cards = nullptr);

// Whether the file holds exactly text in the encoding named by the request value (missing or
// null: UTF-8) and did not change while it was read. betweenStats runs after the first status
// read (tests change the file there). Never fails.
bool fileHoldsText(std::string_view text, const nlohmann::json* encodingValue,
                   const std::string& path, const std::function<void()>& betweenStats = {});

// Each path as given, or null where there is none.
nlohmann::json pathListWithNulls(const std::vector<std::optional<std::string>>& paths);

} // namespace gwpp::documents
