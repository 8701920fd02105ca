/*
 * Answers the page's requests to list, save or delete named macros. The file work is handed to the
 * macroIO queue, and a successful result then goes to the main queue, where the page gets its
 * value and other pages may hear of the change. Saving and deleting both load the whole library,
 * edit it in memory and write it back, so they rely on not running side by side.
 */
#include "bridge/macros/macro_actions.hpp"

#include "base/text_trim.hpp"
#include "bridge/macros/saved_macros.hpp"
#include "bridge/page_events.hpp"
#include "shell/app.hpp"

#include <algorithm>

namespace gwpp {

namespace {

using nlohmann::json;
constexpr const char* macros_changed_event = "named-macros-changed";

Result<json> listed(const std::string& path) {
    auto library = macros::loadLibrary(path);
    if (!library) return library.failure();
    return json::parse(macros::encodeLibrary(*library));
}

Result<json> saveMacro(const std::string& path, const json* value) {
    if (!value || !(value->is_object() || value->is_array())) return fail(invalid_macro_message);
    // Measured on the JSON as received, before decoding, so fields that decoding might ignore
    // count too.
    if (value->dump().size() > macros::max_macro_bytes)
        return fail(macros::macro_too_large_message);
    auto macro = macros::decodeMacro(*value);
    if (!macro) return macro.failure();
    // Trimmed before validation and comparison, so outer spaces neither make up a name nor tell
    // two names apart.
    macro->name = std::string(base::trimWhitespaceAndNewlines(macro->name));
    if (auto valid = macros::validate(*macro); !valid) return valid.failure();
    auto library = macros::loadLibrary(path);
    if (!library) return library.failure();
    for (const auto& stored : *library)
        if (stored.id != macro->id && macros::sameName(stored.name, macro->name))
            return fail(duplicate_macro_name_message);
    const auto same = std::find_if(library->begin(), library->end(),
                                   [&](const auto& stored) { return stored.id == macro->id; });
    // A known id is replaced where it stands and keeps its place in the list; a new one goes to
    // the end.
    if (same != library->end())
        *same = std::move(*macro);
    else
        library->push_back(std::move(*macro));
    return macros::saveLibrary(path, *library);
}

Result<json> deleteMacro(const std::string& path, const json* id) {
    // The type test must come first, as get_ref throws on anything but a string.
    if (!id || !id->is_string() || !macros::isMacroId(id->get_ref<const std::string&>()))
        return fail(invalid_macro_id_message);
    auto library = macros::loadLibrary(path);
    if (!library) return library.failure();
    const auto removed = std::erase_if(*library, [&](const auto& stored) {
        return stored.id == id->get_ref<const std::string&>();
    });
    // An unknown id is no error: the page gets the current list and nothing is written.
    if (removed == 0) return json::parse(macros::encodeLibrary(*library));
    return macros::saveLibrary(path, *library);
}

// The pointer leads into request and is good only while that object lives; null stands for a
// missing key.
const json* keyOf(const json& request, const char* key) {
    const auto found = request.find(key);
    return found == request.end() ? nullptr : &*found;
}

} // namespace

bool serveNamedMacroAction(App& app, EditorContext& editor, const json& request,
                           const PageReply& reply) {
    const std::string action = request.value("action", "");
    const EditorContext* sender = &editor; // compared only, never followed
    App* owner = &app;
    // The task may run after this function has returned, so it holds its own copies of action,
    // request and reply.
    replyOnQueue(app.macroIO, reply, [owner, sender, action, request, reply] {
        const std::string path = macros::libraryPath();
        Result<json> result = action == "saveNamedMacro" ? saveMacro(path, keyOf(request, "macro"))
                              : action == "deleteNamedMacro"
                                  ? deleteMacro(path, keyOf(request, "id"))
                                  : listed(path);
        if (!result) {
            reply.error(result.error());
            return;
        }
        const bool changes = action != "namedMacros";
        // The sender gets its value before the change is announced. A failed request has already
        // returned above, so it announces nothing.
        owner->main.post([owner, sender, changes, reply, value = std::move(*result)] {
            reply.value(value);
            if (changes) owner->broadcastPageEvent(pageEventScript(macros_changed_event), sender);
        });
    });
    return true;
}

} // namespace gwpp
