/*
 * Holds the rules for a snippet and the list operations behind the page actions. A save passes
 * through three steps: the stored list is read without its unreadable elements, the new snippet is
 * checked and reduced to its five keys, and the entry is then merged into the list. The order
 * matters, because the merge relies on what the first two steps guarantee: list elements hold only
 * strings, and the entry has all its keys. Nothing here writes to the defaults; the caller stores
 * the result.
 */
#include "bridge/snippets/user_snippets.hpp"

#include "base/text_trim.hpp"
#include "base/utf16_length.hpp"
#include "platform/user_defaults.hpp"

#include <unicode/unistr.h>

namespace gwpp::snippets {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isWordChar(char c) {
    return isAsciiLetter(c) || isDigit(c) || c == '_' || c == '-';
}

// Size is counted in bytes, which equals characters for an accepted id, since any byte outside
// ASCII fails the loop.
bool isIdentifier(std::string_view id) {
    if (id.empty() || id.size() > max_id_length) return false;
    for (char c : id)
        if (!isWordChar(c)) return false;
    return true;
}

// A letter or "_", then letters, digits, "_" or "-".
bool isTrigger(std::string_view trigger) {
    if (trigger.empty() || trigger.size() > max_trigger_length) return false;
    if (!isAsciiLetter(trigger[0]) && trigger[0] != '_') return false;
    for (char c : trigger)
        if (!isWordChar(c)) return false;
    return true;
}

// Empty, or groups of lower-case letters and digits joined by single hyphens.
bool isLanguage(std::string_view language) {
    if (base::utf16Length(language) > max_language_units) return false;
    // Tells whether the last character belonged to a group. For "a--b", the "a" opens a group, the
    // first hyphen closes it and the second finds none open, so the text is refused.
    bool groupOpen = false;
    for (char c : language) {
        if ((c >= 'a' && c <= 'z') || isDigit(c))
            groupOpen = true;
        else if (c == '-' && groupOpen)
            groupOpen = false;
        else
            return false;
    }
    // Text that ends in a hyphen, such as "a-", leaves no group open and is refused here.
    return language.empty() || groupOpen;
}

bool isStringDictionary(const nlohmann::json& value) {
    if (!value.is_object()) return false;
    for (const auto& item : value.items())
        if (!item.value().is_string()) return false;
    return true;
}

// Gives null for a missing key. The value must be a string, as get_ref throws for another type, so
// callers pass only entries that went through isStringDictionary.
const std::string* stringAt(const nlohmann::json& entry, const char* key) {
    const auto found = entry.find(key);
    return found == entry.end() ? nullptr : &found->get_ref<const std::string&>();
}

// Goes through ICU, so letters beyond ASCII are lowered too; a stored trigger is not held to the
// trigger rules when it is read.
std::string lowerCased(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(out);
    return out;
}

} // namespace

nlohmann::json storedSnippets(const platform::UserDefaults& defaults) {
    auto list = nlohmann::json::array();
    const auto stored = defaults.get(snippets_key);
    if (!stored || !stored->is_array()) return list;
    // One unreadable element must not hide, and so on the next save drop, all the others.
    for (const auto& element : *stored)
        if (isStringDictionary(element)) list.push_back(element);
    return list;
}

Result<nlohmann::json> checkedSnippet(const nlohmann::json& snippet) {
    // This test comes first because stringAt below needs every value to be a string. A number
    // under an unused key is therefore refused as well.
    if (!isStringDictionary(snippet)) return fail(invalid_snippet_message);
    const auto* id = stringAt(snippet, "id");
    const auto* name = stringAt(snippet, "name");
    const auto* trigger = stringAt(snippet, "trigger");
    const auto* body = stringAt(snippet, "body");
    const auto* language = stringAt(snippet, "language");
    if (!id || !isIdentifier(*id)) return fail(invalid_snippet_message);
    const std::string_view trimmedName = name ? base::trimWhitespaceAndNewlines(*name) : "";
    if (trimmedName.empty() || base::utf16Length(trimmedName) > max_name_units)
        return fail(invalid_snippet_message);
    if (!trigger || !isTrigger(*trigger)) return fail(invalid_snippet_message);
    // Trimming only decides whether the body is blank. The limit counts the untrimmed text, which
    // is also what gets stored.
    if (!body || base::trimWhitespaceAndNewlines(*body).empty() ||
        base::utf16Length(*body) > max_body_units)
        return fail(invalid_snippet_message);
    if (!language || !isLanguage(*language)) return fail(invalid_snippet_message);
    return nlohmann::json{{"id", *id},
                          {"name", std::string(trimmedName)},
                          {"trigger", *trigger},
                          {"body", *body},
                          {"language", *language}};
}

Result<nlohmann::json> withSnippet(nlohmann::json list, const nlohmann::json& entry) {
    // The entry must have these keys, as looking up a missing key in a const object is undefined;
    // checkedSnippet supplies all five.
    const auto& id = entry["id"].get_ref<const std::string&>();
    const auto trigger = lowerCased(entry["trigger"].get<std::string>());
    const auto& language = entry["language"].get_ref<const std::string&>();
    // Looks through the whole list for a clash before anything is replaced. Stored entries may
    // lack a key, hence the null tests; one without a language or trigger cannot clash.
    for (const auto& stored : list) {
        const auto* storedId = stringAt(stored, "id");
        if (storedId && *storedId == id) continue; // about to be replaced
        const auto* storedLanguage = stringAt(stored, "language");
        const auto* storedTrigger = stringAt(stored, "trigger");
        if (storedLanguage && *storedLanguage == language && storedTrigger &&
            lowerCased(*storedTrigger) == trigger)
            return fail(duplicate_trigger_message);
    }
    for (auto& stored : list) {
        const auto* storedId = stringAt(stored, "id");
        if (storedId && *storedId == id) {
            stored = entry;
            return list;
        }
    }
    list.push_back(entry);
    return list;
}

nlohmann::json withoutSnippet(const nlohmann::json& list, const std::string& id) {
    auto kept = nlohmann::json::array();
    for (const auto& entry : list) {
        const auto* storedId = stringAt(entry, "id");
        // An entry without an id is kept, since it cannot be the one asked for.
        if (!storedId || *storedId != id) kept.push_back(entry);
    }
    return kept;
}

} // namespace gwpp::snippets
