#pragma once
// The image cards that go with a folder lock or unlock: they leave the store for the locked
// files and come back out of the unlocked ones.

#include "bridge/image_cards/image_card_store.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace gwpp::engine {

struct BatchCards {
    // Card ids handed to the engine, in order, each with the canonical path it belongs to.
    std::vector<std::pair<std::string, std::string>> attached;
    // Before an unlock: the record entries of the locked files, by canonical path.
    nlohmann::json preUnlock = nlohmann::json::object();
};

// Before the run: "image_cards_by_path" for the plain files of a lock, the records of the
// files of an unlock. Files that cannot be read or decoded are skipped.
void attachImageCardsForBatch(const cards::ImageCardStore& store, const std::string& mode,
                              const nlohmann::json& paths, nlohmann::json& payload,
                              BatchCards& state);

// After the run: the records of the files now locked are removed and "purged_card_ids" names
// their cards alone; an unlock stores the cards that came out, or answers the old record in
// "legacy_sealed_by_path".
void applyEngineUpdatedFiles(const cards::ImageCardStore& store, const std::string& mode,
                             const nlohmann::json& updatedFiles, const BatchCards& state,
                             nlohmann::json& reply);

} // namespace gwpp::engine
