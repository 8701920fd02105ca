#pragma once
// Large document texts cross the bridge in parts, so that neither side builds or parses one
// message the size of the whole document while the user is typing. Texts for the page wait
// here until the page has taken every part; texts from the page are gathered here until the
// request that uses them arrives. Safe to use from any thread.

#include <cstddef>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace gwpp::documents {

// A text longer than this crosses in parts of about this size.
inline constexpr std::size_t text_part_bytes = 8 * 1024 * 1024;

inline constexpr const char* text_part_missing_message =
    "Part of the document’s text went missing on its way. Try again.";

class TextParts {
public:
    // Keeps a text for the page and answers {"id", "count"}, the parts the page will ask for.
    nlohmann::json offer(std::string text);
    // One part of an offered text; the last part taken forgets the text.
    std::optional<std::string> take(const std::string& id, std::size_t index);

    // Adds the next part of a text the page is sending; false when it is out of order.
    bool put(const std::string& id, std::size_t index, std::string part);
    // The whole text the page sent under id, when all count parts arrived; forgets it.
    std::optional<std::string> collect(const std::string& id, std::size_t count);

private:
    std::mutex mutex_;
    std::size_t nextId_ = 0;
    std::map<std::string, std::vector<std::string>> offered_;
    std::map<std::string, std::vector<std::string>> received_;
};

// Splits UTF-8 text into parts of at most max bytes, never inside a character.
std::vector<std::string> splitText(std::string text, std::size_t max = text_part_bytes);

// Moves each long "text" of the rows into parts: the row then carries "textParts" instead.
void offerLongTexts(TextParts& parts, nlohmann::json& rows);

// The string at key, sent whole or as {"id", "count"} parts under key + "Parts".
std::optional<std::string> requestText(TextParts& parts, const nlohmann::json& request,
                                       const std::string& key);

} // namespace gwpp::documents
