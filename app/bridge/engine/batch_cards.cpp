/*
 * Carries image cards through a folder lock or unlock in two phases that share one BatchCards.
 * Before the engine runs, a lock puts the cards into the payload and notes their ids, while an
 * unlock copies the store's records. Afterwards the files the engine reports as updated decide
 * which records are removed, which cards are stored and what the reply tells the page. Both phases
 * bring paths to the same canonical form, because they are matched by comparing those strings. Any
 * mode other than lock or unlock does nothing.
 */
#include "bridge/engine/batch_cards.hpp"

#include "base/file_reading.hpp"
#include "base/page_path.hpp"
#include "base/path_util.hpp"
#include "bridge/documents/document_encoding.hpp"
#include "bridge/documents/locked_text.hpp"
#include "bridge/documents/revision_token.hpp"

#include <set>

namespace gwpp::engine {

namespace {

// Resolving links makes two spellings of one file compare equal; a path that is not absolute is
// returned without that step.
std::string canonicalPath(const std::string& pagePath) {
    const std::string path = base::pathFromPage(pagePath);
    return base::isAbsolutePath(path) ? base::resolveLinks(path) : path;
}

std::optional<std::string> pathOf(const nlohmann::json& item) {
    const auto path = item.find("path");
    if (path == item.end() || !path->is_string()) return std::nullopt;
    return canonicalPath(path->get<std::string>());
}

// A missing or non-boolean flag matches neither wanted value, so such an item is skipped after a
// lock and after an unlock alike.
bool lockedFlag(const nlohmann::json& item, bool wanted) {
    const auto locked = item.find("locked");
    return locked != item.end() && locked->is_boolean() && locked->get<bool>() == wanted;
}

void attachForLock(const cards::ImageCardStore& store, const nlohmann::json& paths,
                   nlohmann::json& payload, BatchCards& state) {
    auto byPath = nlohmann::json::object();
    for (const auto& given : paths) {
        const std::string path = canonicalPath(given.get<std::string>());
        const auto revision = documents::currentRevision(path);
        if (!revision) continue;
        auto contents = base::readRegularFile(path);
        if (!contents) continue;
        auto decoded = documents::decode(contents->bytes, std::nullopt, std::nullopt);
        if (!decoded || documents::isLockedText(decoded->text)) continue;
        auto list = store.cardsForDocument(path, *revision, decoded->text);
        if (!list || list->empty()) continue;
        // Must run before the list is moved away below. A card whose id is not a string still
        // travels in the payload but is not noted, so it can't be named as purged later.
        for (const auto& card : *list)
            if (card["id"].is_string()) state.attached.emplace_back(card["id"], path);
        byPath[base::pathForPage(path)] = std::move(*list);
    }
    if (!byPath.empty()) payload["image_cards_by_path"] = std::move(byPath);
}

void attachForUnlock(const cards::ImageCardStore& store, const nlohmann::json& paths,
                     BatchCards& state) {
    for (const auto& given : paths) {
        const std::string path = canonicalPath(given.get<std::string>());
        const auto record = store.recordForDocument(path);
        if (!record) continue;
        // A record has one of two shapes, and the key tells them apart: a string goes under
        // "sealed", a JSON value under "legacyImageCards".
        if (const auto* sealed = std::get_if<std::string>(&*record))
            state.preUnlock[base::pathForPage(path)] = {{"sealed", *sealed}};
        else
            state.preUnlock[base::pathForPage(path)] = {
                {"legacyImageCards", std::get<nlohmann::json>(*record)}};
    }
}

void applyLock(const cards::ImageCardStore& store, const nlohmann::json& updated,
               const BatchCards& state, nlohmann::json& reply) {
    std::set<std::string> locked;
    for (const auto& item : updated) {
        const auto path = pathOf(item);
        if (!path || !lockedFlag(item, true)) continue;
        store.removeRecord(*path);
        locked.insert(*path);
    }
    // Checked only after the loop, so records of locked files are removed even when no card was
    // attached.
    if (state.attached.empty()) return;
    // Only the cards that now travel inside a locked file: the page drops exactly these.
    auto purged = nlohmann::json::array();
    // With card "a" attached for /x and "b" for /y, and only /x reported as locked, the page is
    // told ["a"].
    for (const auto& [id, path] : state.attached)
        if (locked.contains(path)) purged.push_back(id);
    reply["purged_card_ids"] = std::move(purged);
}

void applyUnlock(const cards::ImageCardStore& store, const nlohmann::json& updated,
                 const BatchCards& state, nlohmann::json& reply) {
    auto legacy = nlohmann::json::object();
    for (const auto& item : updated) {
        const auto path = pathOf(item);
        if (!path || !lockedFlag(item, false)) continue;
        const auto cards = item.find("image_cards");
        const auto revision = documents::currentRevision(*path);
        // Storing needs both a non-empty card list and a current revision; if either is missing,
        // the record copied before the run is the fallback.
        if (cards != item.end() && cards->is_array() && !cards->empty() && revision) {
            (void)store.storeCards(*cards, *path, *revision); // a refusal skips the file
            continue;
        }
        const auto key = base::pathForPage(*path);
        // The state is const, and operator[] on a const JSON object requires that the key exists,
        // so this test has to come first.
        if (!state.preUnlock.contains(key)) continue;
        auto entry = state.preUnlock[key];
        if (revision) entry["revision"] = *revision;
        legacy[key] = std::move(entry);
    }
    if (!legacy.empty()) reply["legacy_sealed_by_path"] = std::move(legacy);
}

} // namespace

void attachImageCardsForBatch(const cards::ImageCardStore& store, const std::string& mode,
                              const nlohmann::json& paths, nlohmann::json& payload,
                              BatchCards& state) {
    if (mode == "lock") attachForLock(store, paths, payload, state);
    if (mode == "unlock") attachForUnlock(store, paths, state);
}

void applyEngineUpdatedFiles(const cards::ImageCardStore& store, const std::string& mode,
                             const nlohmann::json& updatedFiles, const BatchCards& state,
                             nlohmann::json& reply) {
    if (mode == "lock") applyLock(store, updatedFiles, state, reply);
    if (mode == "unlock") applyUnlock(store, updatedFiles, state, reply);
}

} // namespace gwpp::engine
