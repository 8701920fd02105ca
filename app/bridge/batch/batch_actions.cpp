/*
 * Serves the page's batch requests to scan a folder, read a file and write a file. Each handler
 * checks the request first and answers a bad one at once; the file work is handed to a queue
 * together with a copy of the reply. Scans and reads use the file reading queue, while image card
 * records and writes use the workspace queue. The handlers return true even after an error reply.
 */
#include "bridge/batch/batch_actions.hpp"

#include "base/page_path.hpp"
#include "bridge/batch/batch_files.hpp"
#include "bridge/batch/batch_listing.hpp"
#include "project/workspace_services.hpp"
#include "shell/app.hpp"

#include <optional>

namespace gwpp {

namespace {

// A text that is present and not empty, as the native path it stands for.
std::optional<std::string> pathKey(const nlohmann::json& request, const char* key) {
    // Missing, of another type and empty all give nullopt, so callers need a single test before
    // they refuse the request.
    const auto found = request.find(key);
    if (found == request.end() || !found->is_string() ||
        found->get_ref<const std::string&>().empty())
        return std::nullopt;
    // The page holds names in an escaped form; the file system needs the original bytes.
    return base::pathFromPage(found->get_ref<const std::string&>());
}

void answer(const PageReply& reply, const Result<nlohmann::json>& result) {
    if (result)
        reply.value(*result);
    else
        reply.error(result.error());
}

} // namespace

bool serveBatchScanFolder(App& app, EditorContext&, const nlohmann::json& request,
                          const PageReply& reply) {
    auto folder = pathKey(request, "folder");
    if (!folder) {
        reply.error(choose_folder_message);
        return true;
    }
    const auto recursive = request.find("recursive");
    // Subfolders are included unless the request holds a real boolean false; a missing key or a
    // value such as "no" still means a deep scan.
    const bool deep =
        recursive == request.end() || !recursive->is_boolean() || recursive->get<bool>();
    // A missing list is passed on as JSON null.
    auto extensions = batch::normalizedExtensions(request.value("extensions", nlohmann::json()));
    replyOnQueue(app.fileReads, reply,
                 [folder = std::move(*folder), deep, extensions = std::move(extensions), reply] {
                     answer(reply, batch::listBatchFolder(folder, deep, extensions));
                 });
    return true;
}

bool serveBatchReadFile(App& app, EditorContext&, const nlohmann::json& request,
                        const PageReply& reply) {
    auto folder = pathKey(request, "folder");
    auto path = pathKey(request, "path");
    if (!folder || !path) {
        reply.error(invalid_batch_read_message);
        return true;
    }
    replyOnQueue(
        app.fileReads, reply, [folder = std::move(*folder), path = std::move(*path), reply] {
            // Folder and path go in together, and a failed read is answered here, before any
            // record is looked up.
            auto read = batch::batchRead(folder, path);
            if (!read) {
                reply.error(read.error());
                return;
            }
            // Record lookups run on the workspace queue with every other record change.
            WorkspaceServices::queue().sync([&] {
                batch::attachImageCardsForRead(cards::ImageCardStore(), *read, read->reply);
            });
            reply.value(std::move(read->reply));
        });
    return true;
}

bool serveBatchWriteFile(App&, EditorContext&, const nlohmann::json& request,
                         const PageReply& reply) {
    auto folder = pathKey(request, "folder");
    auto path = pathKey(request, "path");
    const auto text = request.find("text");
    // An empty text is accepted, unlike an empty folder or path, so a file can be written with no
    // content.
    if (!folder || !path || text == request.end() || !text->is_string()) {
        reply.error(invalid_batch_write_message);
        return true;
    }
    // Checked before anything is queued, so an unknown encoding is refused without touching a
    // file.
    auto encoding = documents::fromRequest(request, "encoding");
    if (!encoding) {
        reply.error(encoding.error());
        return true;
    }
    // The whole write runs on the workspace queue, not on the file reading queue, because it is
    // given the image card store, whose records are handled there. The request is captured by
    // value, as it is still read after this handler has returned.
    replyOnQueue(WorkspaceServices::queue(), reply,
                 [folder = std::move(*folder), path = std::move(*path), encoding = *encoding,
                  request, reply] {
                     answer(reply, batch::batchWrite(folder, path, encoding,
                                                     request["text"].get<std::string>(), request,
                                                     cards::ImageCardStore()));
                 });
    return true;
}

} // namespace gwpp
