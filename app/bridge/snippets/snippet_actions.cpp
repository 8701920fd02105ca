/*
 * Reads, saves and deletes snippets for the page, leaving the rules about their content to the
 * snippets functions. Both changes follow one path: check the request, build a new list from the
 * stored one, store it, tell the other windows, and reply with the whole list. A refusal returns
 * before the store step, so it writes nothing and sends no event.
 */
#include "bridge/snippets/snippet_actions.hpp"

#include "bridge/page_events.hpp"
#include "bridge/snippets/user_snippets.hpp"
#include "shell/app.hpp"

namespace gwpp {

namespace {

constexpr const char* snippets_changed_event = "user-snippets-changed";

// Writes before it broadcasts, so a window that reads the list on hearing the event finds the new
// one.
void store(App& app, const EditorContext& sender, const nlohmann::json& list) {
    app.defaults.set(snippets::snippets_key, list);
    app.broadcastPageEvent(pageEventScript(snippets_changed_event), &sender);
}

} // namespace

bool serveUserSnippets(App& app, EditorContext&, const nlohmann::json&, const PageReply& reply) {
    reply.value(snippets::storedSnippets(app.defaults));
    return true;
}

bool serveSaveUserSnippet(App& app, EditorContext& editor, const nlohmann::json& request,
                          const PageReply& reply) {
    const auto given = request.find("snippet");
    // A request without "snippet" is checked as null, which is refused like any other value that
    // is not an object.
    auto entry = snippets::checkedSnippet(given == request.end() ? nlohmann::json() : *given);
    if (!entry) {
        reply.error(entry.error());
        return true;
    }
    auto list = snippets::withSnippet(snippets::storedSnippets(app.defaults), *entry);
    if (!list) {
        reply.error(list.error());
        return true;
    }
    store(app, editor, *list);
    reply.value(std::move(*list));
    return true;
}

bool serveDeleteUserSnippet(App& app, EditorContext& editor, const nlohmann::json& request,
                            const PageReply& reply) {
    const auto id = request.find("id");
    if (id == request.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
        reply.error(snippets::missing_snippet_id_message);
        return true;
    }
    // An id that matches nothing is no error: the list is still written, broadcast and returned.
    auto list =
        snippets::withoutSnippet(snippets::storedSnippets(app.defaults), id->get<std::string>());
    store(app, editor, list);
    reply.value(std::move(list));
    return true;
}

} // namespace gwpp
