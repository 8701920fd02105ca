/*
 * Passes the document reader's lookups on to the image-card store, turning its two kinds of answer
 * into one JSON value, and carries a record along when a document gets a new path or revision.
 */
#include "bridge/image_cards/store_card_records.hpp"

#include "base/private_file.hpp"

namespace gwpp::cards {

std::optional<nlohmann::json> StoreCardRecords::recordForDocument(const std::string& path) const {
    const auto record = store_.recordForDocument(path);
    if (!record) return std::nullopt;
    // Callers tell the two apart by type: a JSON string is sealed text, an array is cards.
    if (const auto* sealed = std::get_if<std::string>(&*record)) return nlohmann::json(*sealed);
    return std::get<nlohmann::json>(*record);
}

std::optional<nlohmann::json> StoreCardRecords::cardsForDocument(const std::string& path,
                                                                 const std::string& revision,
                                                                 std::string_view text) const {
    return store_.cardsForDocument(path, revision, text);
}

void StoreCardRecords::moveRecord(const std::string& from, const std::string& to,
                                  const std::optional<std::string>& revision) {
    // Load, remove, write, in that order: from and to may be the same path, and removing last
    // would delete the new record. The old record goes even when there is no revision to carry it
    // on.
    auto record = store_.load(store_.recordPath(from));
    store_.removeRecord(from);
    if (!record || !revision) return;
    record->revision = *revision;
    if (base::makePrivateFolder(store_.folder))
        (void)base::writePrivateFile(store_.recordPath(to), encodeRecord(*record));
}

} // namespace gwpp::cards
