#pragma once
// What reading, renaming and deleting a document need of the image-card store: a record per
// document, keyed by the document's resolved path and tied to its revision.

#include "base/result.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace gwpp::documents {

class CardRecords {
public:
    virtual ~CardRecords() = default;
    // The record's sealed text (a string) or its cards (an array), whatever its revision.
    virtual std::optional<nlohmann::json> recordForDocument(const std::string& path) const = 0;
    // The cards when the record's revision is this one, those placed within the text.
    virtual std::optional<nlohmann::json> cardsForDocument(const std::string& path,
                                                           const std::string& revision,
                                                           std::string_view text) const = 0;
    // Moves a record to the document's new path with the new revision; never fails.
    virtual void moveRecord(const std::string& from, const std::string& to,
                            const std::optional<std::string>& revision) = 0;
    // Removes a document's record when there is one; never fails.
    virtual void removeRecord(const std::string& path) = 0;
    // The page's cards for the document of that revision: false, storing nothing, when the
    // file is no longer that revision; a bad list fails with its sentence.
    virtual Result<bool> storeCards(const nlohmann::json& cards, const std::string& path,
                                    const std::string& revision) = 0;
    // A locked document's cards, as the sealed text the page made of them; as storeCards.
    virtual Result<bool> storeSealed(const std::string& sealed, const std::string& path,
                                     const std::string& revision) = 0;
};

} // namespace gwpp::documents
