#pragma once
// An image card: a picture the page places in a document, kept beside the text rather than
// in it. The limits and sentences every card list must respect.

#include "base/result.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace gwpp::cards {

struct Card {
    std::string id;
    std::int64_t position = 0; // in UTF-16 code units from the start of the text
    std::string src;           // a PNG or JPEG data URL
    double width = 0;
};

// One record file: the revision of the document it was written for, and its cards or the
// sealed text that stands for the cards of a locked document.
struct Record {
    std::string revision;
    std::optional<std::vector<Card>> cards;
    std::optional<std::string> sealed;
};

inline constexpr std::size_t max_cards = 24;
inline constexpr std::size_t max_source_bytes = 1'500'000;
inline constexpr std::size_t max_total_source_bytes = 8'000'000;
inline constexpr std::size_t max_id_bytes = 80;
inline constexpr std::int64_t position_limit = 9'007'199'254'740'992; // 2^53, excluded
inline constexpr double max_width = 4096;

inline constexpr const char* too_many_cards_message = "This file has too many image cards.";
inline constexpr const char* storage_limit_message =
    "The image cards exceed the storage limit for this file.";
inline constexpr const char* invalid_card_message = "Invalid image card.";
inline constexpr const char* invalid_card_list_message = "Invalid image card list.";

// The first rule the list breaks, in the order of the rules.
Result<Done> validateCards(const std::vector<Card>& cards);

// The page's list of card dictionaries, as storing reads it.
Result<std::vector<Card>> cardsFromValue(const nlohmann::json& value);

nlohmann::json cardDictionary(const Card& card);
nlohmann::json cardDictionaries(const std::vector<Card>& cards);

} // namespace gwpp::cards
