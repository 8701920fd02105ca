/*
 * Cuts long texts into parts and keeps them until the other side has them. Outgoing texts wait in
 * offered_ until their last part is taken; incoming parts gather in received_ until they are
 * collected. One mutex guards both maps and the id counter. The free functions apply this to JSON:
 * one swaps long row texts for references, the other reads a request's text whether it came whole
 * or in parts.
 */
#include "bridge/documents/text_parts.hpp"

namespace gwpp::documents {

// max must be at least 1, or a cut would not move forward. A part is longer than max only when a
// single character is.
std::vector<std::string> splitText(std::string text, std::size_t max) {
    std::vector<std::string> parts;
    if (text.size() <= max) {
        parts.push_back(std::move(text));
        return parts;
    }
    const auto continuation = [&text](std::size_t at) {
        return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; // 10xxxxxx
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t limit = std::min(text.size(), at + max);
        // With "a" and a two-byte "é" and a max of 2, the first limit falls inside "é", so the end
        // steps back to 1 and the parts are "a" and "é". With a max of 1, stepping back from
        // inside "é" returns to its start, so the end runs forward and takes both bytes.
        std::size_t end = limit;
        // Back to the start of a character; a part smaller than one character takes it whole.
        while (end > at && end < text.size() && continuation(end))
            --end;
        if (end == at)
            for (end = limit; end < text.size() && continuation(end);)
                ++end;
        parts.push_back(text.substr(at, end - at));
        at = end;
    }
    return parts;
}

nlohmann::json TextParts::offer(std::string text) {
    // Splitting comes before the lock, so a long text doesn't hold up other threads.
    auto parts = splitText(std::move(text));
    const std::lock_guard lock(mutex_);
    const std::string id = "out-" + std::to_string(++nextId_);
    const std::size_t count = parts.size();
    offered_[id] = std::move(parts);
    return {{"id", id}, {"count", count}};
}

std::optional<std::string> TextParts::take(const std::string& id, std::size_t index) {
    const std::lock_guard lock(mutex_);
    const auto found = offered_.find(id);
    if (found == offered_.end() || index >= found->second.size()) return std::nullopt;
    std::string part = std::move(found->second[index]);
    // Taking the last index forgets the whole entry, even if earlier parts were never taken, so
    // parts must be asked for in ascending order.
    if (index + 1 == found->second.size()) offered_.erase(found);
    return part;
}

bool TextParts::put(const std::string& id, std::size_t index, std::string part) {
    const std::lock_guard lock(mutex_);
    // An unknown id gets an empty list here, so index 0 starts a new text. Any other mismatch, a
    // repeated index included, drops what was gathered.
    auto& parts = received_[id];
    if (index != parts.size()) {
        received_.erase(id);
        return false;
    }
    parts.push_back(std::move(part));
    return true;
}

std::optional<std::string> TextParts::collect(const std::string& id, std::size_t count) {
    std::vector<std::string> parts;
    {
        // The lock covers only the removal; the parts are joined after it's released.
        const std::lock_guard lock(mutex_);
        const auto found = received_.find(id);
        if (found == received_.end())
            return count == 0 ? std::optional<std::string>("") : std::nullopt;
        parts = std::move(found->second);
        received_.erase(found);
    }
    // The entry is already gone at this point, so a wrong count can't be tried again with another
    // number.
    if (parts.size() != count) return std::nullopt;
    std::size_t size = 0;
    for (const auto& part : parts)
        size += part.size();
    std::string text;
    text.reserve(size);
    for (const auto& part : parts)
        text += part;
    return text;
}

void offerLongTexts(TextParts& parts, nlohmann::json& rows) {
    if (!rows.is_array()) return;
    for (auto& row : rows) {
        if (!row.is_object()) continue;
        const auto text = row.find("text");
        // A text of exactly text_part_bytes stays in its row.
        if (text == row.end() || !text->is_string() ||
            text->get_ref<const std::string&>().size() <= text_part_bytes)
            continue;
        // The text is moved out before the erase, which ends the life of the string that the
        // iterator refers to.
        std::string whole = std::move(text->get_ref<std::string&>());
        row.erase("text");
        row["textParts"] = parts.offer(std::move(whole));
    }
}

std::optional<std::string> requestText(TextParts& parts, const nlohmann::json& request,
                                       const std::string& key) {
    const auto whole = request.find(key);
    // A whole string wins, and parts named in the same request then stay in the store.
    if (whole != request.end() && whole->is_string()) return whole->get<std::string>();
    const auto sent = request.find(key + "Parts");
    if (sent == request.end() || !sent->is_object()) return std::nullopt;
    const auto id = sent->find("id");
    const auto count = sent->find("count");
    // The types and the sign are checked before collect, since a collect uses up the parts even
    // when the count is wrong.
    if (id == sent->end() || !id->is_string() || count == sent->end() ||
        !count->is_number_integer() || count->get<long long>() < 0)
        return std::nullopt;
    return parts.collect(id->get<std::string>(), count->get<std::size_t>());
}

} // namespace gwpp::documents
