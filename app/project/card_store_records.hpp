/*
 * Adapts the image-card store to the record interface of the document services. Removing a record
 * and storing cards pass straight through to the store, while moving a record and storing a sealed
 * one build on the store's folder and record paths.
 */
#pragma once
// The document services' view of the application's image-card store.

#include "bridge/documents/card_records.hpp"
#include "bridge/image_cards/image_card_store.hpp"

namespace gwpp::project {

inline constexpr std::size_t largest_sealed_bytes = 8'013'312;
inline constexpr const char* invalid_sealed_message = "Invalid sealed image record.";

class CardStoreRecords final : public documents::CardRecords {
public:
    CardStoreRecords() = default;
    explicit CardStoreRecords(cards::ImageCardStore store) : store_(std::move(store)) {}

    std::optional<nlohmann::json> recordForDocument(const std::string& path) const override;
    std::optional<nlohmann::json> cardsForDocument(const std::string& path,
                                                   const std::string& revision,
                                                   std::string_view text) const override;
    // A given revision replaces the one in the moved record; without it the record keeps its own.
    // A missing record or a failed write ends the move silently.
    void moveRecord(const std::string& from, const std::string& to,
                    const std::optional<std::string>& revision) override;
    void removeRecord(const std::string& path) override { store_.removeRecord(path); }
    Result<bool> storeCards(const nlohmann::json& cards, const std::string& path,
                            const std::string& revision) override {
        return store_.storeCards(cards, path, revision);
    }
    // Gives true once written, false when the document no longer has that revision, and a failure
    // for an empty or oversized text or a failed write.
    Result<bool> storeSealed(const std::string& sealed, const std::string& path,
                             const std::string& revision) override;

private:
    cards::ImageCardStore store_;
};

} // namespace gwpp::project
