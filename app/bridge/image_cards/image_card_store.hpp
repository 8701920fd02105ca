#pragma once
// The image-card store: one record file per document, named by the text key of the document's
// path and tied to the revision of the file it was made for. Synchronous; callers run every
// record change on the one workspace queue.

#include "base/result.hpp"
#include "bridge/image_cards/image_card.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace gwpp::cards {

inline constexpr const char* store_folder_name = "Image Cards";
inline constexpr std::size_t record_size_limit = 8'013'313; // this size or more is refused

// The folder "Image Cards" in the support folder.
std::string imageCardsFolder();

// A sealed text, or the cards as dictionaries.
using LockedRecord = std::variant<std::string, nlohmann::json>;

class ImageCardStore {
public:
    explicit ImageCardStore(std::string folder = imageCardsFolder()) : folder(std::move(folder)) {}

    // documentPath is the document's canonical path.
    std::string recordPath(const std::string& documentPath) const;
    // Nothing when the record is missing, not a regular file, too large or not a record.
    std::optional<Record> load(const std::string& recordFile) const;
    // Replaces the document's record by the page's cards (an empty list removes it). False,
    // writing nothing, when the document is no longer the file of that revision or holds a
    // locked text (its record is then removed); a bad list or a failed write fails with its
    // sentence.
    Result<bool> storeCards(const nlohmann::json& cards, const std::string& documentPath,
                            const std::string& revision) const;
    // For a locked document: the sealed text, else valid cards, whatever the revision.
    std::optional<LockedRecord> recordForDocument(const std::string& documentPath) const;
    // For a plain document: the cards of the record of that revision that lie within the text.
    std::optional<nlohmann::json> cardsForDocument(const std::string& documentPath,
                                                   const std::string& revision,
                                                   std::string_view text) const;
    // Removes the document's record, if any; a failure is ignored.
    void removeRecord(const std::string& documentPath) const;

    std::string folder;
};

// The record file's bytes: compact, keys in order, absent fields left out.
std::string encodeRecord(const Record& record);
std::optional<Record> decodeRecord(std::string_view bytes);

} // namespace gwpp::cards
