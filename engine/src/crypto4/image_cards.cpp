/*
 * Filters image cards in one pass, keeping their order.
 */
#include "crypto4/image_cards.hpp"

#include <cmath>
#include <set>
#include <string_view>

namespace gwpp::crypto4 {

static constexpr std::string_view image_data_prefix = "data:image/";

ImageCards collect_image_cards(const ImageCards& cards) {
    ImageCards kept;
    // The views point into the ids of `cards`, which outlives the set, so no id is copied for the
    // lookup.
    std::set<std::string_view> seen;
    for (const ImageCardPayload& card : cards) {
        if (card.id.empty() || !seen.insert(card.id).second) continue;
        if (!card.src.starts_with(image_data_prefix)) continue;
        if (!std::isfinite(card.width) || !(card.width > 0)) continue;
        kept.push_back(card);
    }
    return kept;
}

} // namespace gwpp::crypto4
