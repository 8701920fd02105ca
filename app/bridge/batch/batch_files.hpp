#pragma once
// Reading and writing one file of the folder a batch tool works on. The file is opened first
// and checked by its descriptor, so nothing can be swapped in between the check and the use.

#include "base/result.hpp"
#include "bridge/documents/document_encoding.hpp"
#include "bridge/image_cards/image_card_store.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace gwpp::batch {

inline constexpr const char* read_not_regular_message = "Only regular files can be processed.";
inline constexpr const char* write_not_regular_message = "Only regular files can be written.";
inline constexpr const char* outside_folder_message = "File path is outside the selected folder.";
inline constexpr const char* too_large_message = "File exceeds the 16 MB batch size limit.";
inline constexpr int not_regular_code = 2;
inline constexpr int outside_folder_code = 3;
inline constexpr int too_large_code = 4;

struct BatchRead {
    nlohmann::json reply; // {"path","text","encoding","revision"}, the image-card key not yet
    std::string path;     // canonical
    std::string text;
    std::optional<std::string> revision;
};

Result<BatchRead> batchRead(const std::string& folder, const std::string& path);

// Adds "sealedImageCards" or "legacyImageCards" for a locked text, "imageCards" for a plain one.
void attachImageCardsForRead(const cards::ImageCardStore& store, const BatchRead& read,
                             nlohmann::json& reply);

// Never creates a file; the image-card record follows the written text.
Result<nlohmann::json> batchWrite(const std::string& folder, const std::string& path,
                                  std::optional<documents::DocumentEncoding> encoding,
                                  const std::string& text, const nlohmann::json& request,
                                  const cards::ImageCardStore& store);

} // namespace gwpp::batch
