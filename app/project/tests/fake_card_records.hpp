/*
 * Stands in for the card store in tests, which fill and inspect its public map directly. Storing
 * replaces what a path held and reports success, so failures of a store cannot be staged with it.
 */
#pragma once
// An in-memory card store: records keyed by path, with the revision they belong to.

#include "bridge/documents/card_records.hpp"

#include <map>

namespace gwpp::testing {

class FakeCardRecords final : public documents::CardRecords {
public:
    struct Record {
        std::string revision;
        nlohmann::json cards; // an array, or the sealed text
    };
    // Looks up by path alone, so a record with an outdated revision is still returned.
    std::optional<nlohmann::json> recordForDocument(const std::string& path) const override {
        const auto found = records.find(path);
        if (found == records.end()) return std::nullopt;
        return found->second.cards;
    }
    // A record from another revision counts as absent. The last argument has no influence.
    std::optional<nlohmann::json> cardsForDocument(const std::string& path,
                                                   const std::string& revision,
                                                   std::string_view) const override {
        const auto found = records.find(path);
        if (found == records.end() || found->second.revision != revision) return std::nullopt;
        return found->second.cards;
    }
    // Replaces any record at the target; without a revision the moved one keeps its own. Moving a
    // path to itself changes nothing, not even the revision.
    void moveRecord(const std::string& from, const std::string& to,
                    const std::optional<std::string>& revision) override {
        const auto found = records.find(from);
        if (found == records.end() || from == to) return;
        // Copied first, because erasing the entry invalidates the iterator.
        Record moved = found->second;
        if (revision) moved.revision = *revision;
        records.erase(found);
        records[to] = moved;
    }
    void removeRecord(const std::string& path) override { records.erase(path); }
    Result<bool> storeCards(const nlohmann::json& cards, const std::string& path,
                            const std::string& revision) override {
        records[path] = {revision, cards};
        return true;
    }
    Result<bool> storeSealed(const std::string& sealed, const std::string& path,
                             const std::string& revision) override {
        records[path] = {revision, sealed};
        return true;
    }

    std::map<std::string, Record> records;
};

} // namespace gwpp::testing
