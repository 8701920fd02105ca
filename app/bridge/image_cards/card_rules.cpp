/*
 * Turns the page's JSON into cards and back, and checks cards against the storage limits.
 * cardsFromValue looks only at shape and number types; ranges, ids, duplicates and image contents
 * are left to validateCards, so untested input needs both, in that order.
 */
#include "bridge/image_cards/card_source.hpp"
#include "bridge/image_cards/image_card.hpp"

#include <cmath>
#include <set>

namespace gwpp::cards {

namespace {

// Only ASCII letters, digits, underscore and hyphen pass, so the byte limit is also a character
// limit.
bool isCardId(const std::string& id) {
    if (id.empty() || id.size() > max_id_bytes) return false;
    for (unsigned char c : id) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

// A JSON number that is not a Boolean (nlohmann keeps them apart already).
bool isNumber(const nlohmann::json& value) {
    return value.is_number();
}

} // namespace

Result<Done> validateCards(const std::vector<Card>& cards) {
    if (cards.size() > max_cards) return fail(too_many_cards_message);
    std::size_t total = 0;
    std::set<std::string> seen;
    for (const auto& card : cards) {
        // The total includes the current card, and both size limits are tested before its other
        // fields. A card that is too large and also malformed therefore gets the storage message.
        total += card.src.size();
        if (card.src.size() > max_source_bytes || total > max_total_source_bytes)
            return fail(storage_limit_message);
        // A repeated id fails because insert reports that nothing was added. The source check
        // comes last since it decodes the image, which the cheaper tests can spare.
        const bool valid = isCardId(card.id) && seen.insert(card.id).second && card.position >= 0 &&
                           card.position < position_limit && std::isfinite(card.width) &&
                           card.width > 0 && card.width <= max_width && isValidSource(card.src);
        if (!valid) return fail(invalid_card_message);
    }
    return Done{};
}

Result<std::vector<Card>> cardsFromValue(const nlohmann::json& value) {
    if (!value.is_array() || value.size() > max_cards) return fail(invalid_card_list_message);
    // A separate pass, so the list message wins: [{}, 3] is an invalid list, not an invalid first
    // card.
    for (const auto& item : value)
        if (!item.is_object()) return fail(invalid_card_list_message);
    std::vector<Card> cards;
    for (const auto& item : value) {
        const auto id = item.find("id"), position = item.find("position"), src = item.find("src"),
                   width = item.find("width");
        if (id == item.end() || !id->is_string() || src == item.end() || !src->is_string() ||
            position == item.end() || !isNumber(*position) || width == item.end() ||
            !isNumber(*width))
            return fail(invalid_card_message);
        Card card{id->get<std::string>(), 0, src->get<std::string>(), width->get<double>()};
        // The library also reports unsigned numbers as integers, so this branch is left with the
        // negative ones.
        if (position->is_number_integer() && !position->is_number_unsigned()) {
            card.position = position->get<std::int64_t>();
        } else if (position->is_number_unsigned()) {
            const auto whole = position->get<std::uint64_t>();
            // 2^63 and above fit the unsigned type but not the signed position.
            if (whole > static_cast<std::uint64_t>(INT64_MAX)) return fail(invalid_card_message);
            card.position = static_cast<std::int64_t>(whole);
        } else {
            // A whole number from -2^63 up to, not including, 2^63.
            const double number = position->get<double>();
            // 2.0 is accepted as 2 and 2.5 is refused. The range test must precede the cast, which
            // is undefined for values that do not fit.
            if (!std::isfinite(number) || std::trunc(number) != number ||
                number < -9223372036854775808.0 || number >= 9223372036854775808.0)
                return fail(invalid_card_message);
            card.position = static_cast<std::int64_t>(number);
        }
        cards.push_back(std::move(card));
    }
    return cards;
}

nlohmann::json cardDictionary(const Card& card) {
    return {{"id", card.id}, {"position", card.position}, {"src", card.src}, {"width", card.width}};
}

nlohmann::json cardDictionaries(const std::vector<Card>& cards) {
    auto list = nlohmann::json::array();
    for (const auto& card : cards)
        list.push_back(cardDictionary(card));
    return list;
}

} // namespace gwpp::cards
