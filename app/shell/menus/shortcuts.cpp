/*
 * Turns stored key overrides into GTK accelerator strings for the menu actions.
 * shortcutAccelerators has parseShortcut drop the entries that fail keeps, then goes through the
 * item table in order, takes the override or the built-in key, and blanks an accelerator that an
 * earlier item already holds. A bad entry is dropped alone and does not affect the others.
 */
#include "shell/menus/shortcuts.hpp"

#include <array>
#include <set>

namespace gwpp {

namespace {

struct ModifierName {
    std::string_view name;
    std::uint32_t flag;
};
constexpr ModifierName modifier_names[] = {
    {"control", modifier_control},
    {"option", modifier_option},
    {"shift", modifier_shift},
    {"command", modifier_command},
};

// The accelerator's modifier words, in the order GTK writes them.
struct AcceleratorWord {
    std::uint32_t flag;
    std::string_view word;
};
constexpr AcceleratorWord accelerator_words[] = {
    {modifier_command, "<Control>"},
    {modifier_option, "<Alt>"},
    {modifier_shift, "<Shift>"},
    {modifier_control, "<Super>"},
};

// Exactly one Unicode scalar value in valid UTF-8 (a letter with a combining mark is two).
bool isOneScalar(std::string_view text) {
    if (text.empty()) return false;
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte gives the length; 0 marks a continuation byte or another value that cannot
    // start a character.
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || text.size() != length) return false;
    // Keeps the lead byte's payload bits: for C3 A9 the mask is 1F, which leaves 3, and the loop
    // then makes E9.
    std::uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3F);
    }
    // The smallest value for each length rejects overlong forms: C0 80 decodes to 0, below the 80
    // hex that two bytes need.
    constexpr std::array<std::uint32_t, 5> smallest = {0, 0, 0x80, 0x800, 0x10000};
    return value >= smallest[length] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

const ShortcutItem* shortcutItem(std::string_view id) {
    for (const auto& item : shortcut_items)
        if (item.id == id) return &item;
    return nullptr;
}

bool keeps(const nlohmann::json& entry) {
    if (!entry.is_object()) return false;
    const auto id = entry.find("id");
    if (id == entry.end() || !id->is_string()) return false;
    const auto& name = id->get_ref<const std::string&>();
    if (name == "exit" || !shortcutItem(name)) return false;
    const auto key = entry.find("key");
    if (key == entry.end() || !key->is_string()) return false;
    const auto& text = key->get_ref<const std::string&>();
    // An empty key is valid and leaves the command without a shortcut.
    if (!text.empty() && !isOneScalar(text)) return false;
    const auto modifiers = entry.find("modifiers");
    if (modifiers == entry.end()) return false;
    const auto mask = modifierMask(*modifiers);
    if (!mask) return false;
    // Command with Q stays reserved for quitting, in either letter case and also with further
    // modifiers.
    return !((text == "q" || text == "Q") && (*mask & modifier_command));
}

} // namespace

std::optional<std::uint32_t> modifierMask(const nlohmann::json& names) {
    if (!names.is_array()) return std::nullopt;
    std::uint32_t mask = 0;
    for (const auto& name : names) {
        if (!name.is_string()) return std::nullopt;
        const ModifierName* found = nullptr;
        for (const auto& known : modifier_names)
            if (known.name == name.get_ref<const std::string&>()) found = &known;
        if (!found) return std::nullopt;
        mask |= found->flag;
    }
    return mask;
}

nlohmann::json parseShortcut(const nlohmann::json& entries) {
    nlohmann::json kept = nlohmann::json::array();
    if (!entries.is_array()) return kept;
    // An id is entered only after its entry passed keeps, so a malformed first entry does not
    // block a later good one.
    std::set<std::string> ids;
    for (const auto& entry : entries)
        if (keeps(entry) && ids.insert(entry["id"].get<std::string>()).second)
            kept.push_back(entry);
    return kept;
}

std::string accelerator(std::string_view key, std::uint32_t mask) {
    if (key.empty()) return {};
    std::string written(key);
    // S with command gives the same text as s with command and shift, so the two are recognised as
    // duplicates.
    if (written.size() == 1 && written[0] >= 'A' && written[0] <= 'Z') {
        written[0] = static_cast<char>(written[0] - 'A' + 'a');
        mask |= modifier_shift;
    }
    std::string text;
    for (const auto& word : accelerator_words)
        if (mask & word.flag) text += word.word;
    return text + written;
}

std::vector<ActionAccelerator> shortcutAccelerators(const nlohmann::json& stored, bool capturing) {
    // Parsing leaves only entries with valid modifiers, which is what lets the loop dereference
    // modifierMask without a check.
    const auto overrides = parseShortcut(stored);
    std::vector<ActionAccelerator> result;
    std::set<std::string> taken;
    for (const auto& item : shortcut_items) {
        std::string text = accelerator(item.key, item.mask);
        for (const auto& entry : overrides)
            if (entry["id"] == item.id)
                text =
                    accelerator(entry["key"].get<std::string>(), *modifierMask(entry["modifiers"]));
        // If new is overridden to command and s, it takes Control with s, and save, later in the
        // table, ends up with none. Empty texts are not entered in taken, so several items can be
        // without a key.
        if (capturing || (!text.empty() && !taken.insert(text).second)) text.clear();
        result.push_back({item.action, std::move(text)});
    }
    return result;
}

} // namespace gwpp
