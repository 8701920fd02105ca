#pragma once
// The user's snippets: a list of string dictionaries under one user-defaults key, checked one
// snippet at a time before it is stored.

#include "base/result.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace gwpp::platform {
class UserDefaults;
}

namespace gwpp::snippets {

inline constexpr const char* snippets_key = "userSnippets";
inline constexpr const char* invalid_snippet_message =
    "Check the snippet name, trigger, language, and text.";
inline constexpr const char* duplicate_trigger_message =
    "That trigger is already used in this language.";
inline constexpr const char* missing_snippet_id_message = "Missing snippet identifier.";

inline constexpr std::size_t max_id_length = 80;
inline constexpr std::size_t max_name_units = 80;
inline constexpr std::size_t max_trigger_length = 40;
inline constexpr std::size_t max_language_units = 80;
inline constexpr std::size_t max_body_units = 65'536;

// The stored list, without any element that is not a dictionary of strings.
nlohmann::json storedSnippets(const platform::UserDefaults& defaults);

// The entry to store for the page's snippet (its five keys, the name trimmed), or the refusal.
Result<nlohmann::json> checkedSnippet(const nlohmann::json& snippet);

// The list with the entry in place of the first one of its id (else appended), or the refusal
// when another entry of its language has its trigger regardless of letter case.
Result<nlohmann::json> withSnippet(nlohmann::json list, const nlohmann::json& entry);

// The list without every entry whose "id" is the given one.
nlohmann::json withoutSnippet(const nlohmann::json& list, const std::string& id);

} // namespace gwpp::snippets
