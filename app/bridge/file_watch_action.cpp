/*
 * Takes the page's list of document paths and gives it to the window's file watcher. The list is
 * checked at once, while the watching and its reply happen on the watcher's own queue.
 */
#include "bridge/file_watch_action.hpp"

#include "shell/editor_context.hpp"

namespace gwpp {

// All or nothing: ["a", 3] is refused whole, while an empty list is valid.
std::optional<std::vector<std::string>> watchListFromRequest(const nlohmann::json& request) {
    const auto found = request.find("paths");
    if (found == request.end() || !found->is_array()) return std::nullopt;
    std::vector<std::string> paths;
    paths.reserve(found->size());
    for (const auto& path : *found) {
        if (!path.is_string()) return std::nullopt;
        paths.push_back(path.get<std::string>());
    }
    return paths;
}

bool serveWatchFiles(App&, EditorContext& editor, const nlohmann::json& request,
                     const PageReply& reply) {
    auto paths = watchListFromRequest(request);
    if (!paths) {
        reply.error(invalid_watch_list_message);
        return true;
    }
    FileWatch* watch = editor.fileWatch.get();
    // The reply goes to the main queue by itself; the watcher outlives its queue's tasks.
    watch->queue().async([watch, paths = std::move(*paths), reply] {
        // A returned message means failure; an empty optional means the list was accepted.
        if (const auto message = watch->watch(paths))
            reply.error(*message);
        else
            reply.value(true);
    });
    return true;
}

} // namespace gwpp
