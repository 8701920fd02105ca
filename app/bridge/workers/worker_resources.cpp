/*
 * Answers the page's requests for worker scripts and TypeScript declarations with the text of
 * files in the resources folder. The handler replies at once when there is no such folder;
 * otherwise it queues a read that looks the action up in the script table and falls back to the
 * declarations. Files are read whole and must be UTF-8, and failures travel back as results until
 * the queued task turns them into an error reply.
 */
#include "bridge/workers/worker_resources.hpp"

#include "base/file_errors.hpp"
#include "base/file_reading.hpp"
#include "bridge/documents/text_codecs.hpp"
#include "shell/app.hpp"

#include <cerrno>
#include <dirent.h>
#include <memory>

namespace gwpp {

namespace {

Result<std::string> readUtf8(const std::string& path) {
    auto contents = base::readRegularFile(path);
    if (!contents) return contents.failure();
    if (!documents::codecs::isValidUtf8(contents->bytes))
        return fail("The file " + base::quotedFileName(path) +
                    " couldn’t be opened using text encoding Unicode (UTF-8).");
    return std::move(contents->bytes);
}

// In the folder's own listing order, hidden files included.
Result<nlohmann::json> typeScriptLibraries(const std::string& resources) {
    const std::string folder = resources + "/" + ts_libs_folder_name;
    // The pointer closes the listing on the early returns too, and does not call closedir when
    // opendir gave null.
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) return base::readFailure(errno, folder);
    auto libraries = nlohmann::json::array();
    while (const dirent* entry = ::readdir(listing.get())) {
        // This view points into the entry, which the next readdir may overwrite, so the name is
        // copied wherever it is kept.
        const std::string_view name = entry->d_name;
        if (!name.starts_with("lib") || !name.ends_with(".d.ts")) continue;
        auto text = readUtf8(folder + "/" + std::string(name));
        // One unreadable declaration fails the whole request; the page never gets a partial list.
        if (!text) return text.failure();
        libraries.push_back({{"path", std::string(ts_libs_virtual_folder) + std::string(name)},
                             {"text", std::move(*text)}});
    }
    return libraries;
}

} // namespace

bool serveWorkerResource(App& app, EditorContext&, const nlohmann::json& request,
                         const PageReply& reply) {
    const std::string resources = app.application.resourcesFolder();
    if (resources.empty()) {
        reply.error(resources_unavailable_message);
        return true;
    }
    const std::string action = request.value("action", "");
    // The task runs after this handler may have returned, so it holds copies and no reference to
    // the request.
    replyOnQueue(app.fileReads, reply, [resources, action, reply] {
        for (const auto& script : worker_scripts) {
            if (script.action != action) continue;
            auto text = readUtf8(resources + "/" + std::string(script.file));
            if (text)
                reply.value(std::move(*text));
            else
                reply.error(text.error());
            return;
        }
        // Any action without a row in the table ends here, so a new script action needs its row
        // before it is routed to this handler.
        auto libraries = typeScriptLibraries(resources);
        if (libraries)
            reply.value(std::move(*libraries));
        else
            reply.error(libraries.error());
    });
    return true;
}

} // namespace gwpp
