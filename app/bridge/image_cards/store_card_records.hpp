#pragma once
// The image-card store as the document reader and the project services see it.

#include "bridge/documents/card_records.hpp"
#include "bridge/image_cards/image_card_store.hpp"

namespace gwpp::cards {

class StoreCardRecords final : public documents::CardRecords {
public:
    explicit StoreCardRecords(ImageCardStore store = ImageCardStore()) : store_(std::move(store)) {}

    std::optional<nlohmann::json> recordForDocument(const std::string& path) const override;
    std::optional<nlohmann::json> cardsForDocument(const std::string& path,
                                                   const std::string& revision,
                                                   std::string_view text) const override;
    // The record keeps its cards or sealed text under the new path and revision.
    void moveRecord(const std::string& from, const std::string& to,
                    const std::optional<std::string>& revision) override;
    void removeRecord(const std::string& path) override { store_.removeRecord(path); }

private:
    ImageCardStore store_;
};

} // namespace gwpp::cards
