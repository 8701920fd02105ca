/*
 * Answers the page's requests to open files, either chosen in a panel or handed over from outside.
 * Both handlers end in readFilesForPage, which builds the rows on the file-read queue and sends
 * them in one reply.
 */
#include "base/file_errors.hpp"
#include "base/page_path.hpp"
#include "base/path_util.hpp"
#include "bridge/documents/document_actions.hpp"
#include "bridge/documents/document_reader.hpp"
#include "bridge/documents/file_at_line.hpp"
#include "bridge/documents/text_parts.hpp"
#include "project/card_store_records.hpp"
#include "shell/app.hpp"

#include <sys/stat.h>
#include <utility>

namespace gwpp {

void readFilesForPage(App& app, std::vector<std::string> files,
                      std::optional<documents::DocumentEncoding> encoding, const PageReply& reply,
                      bool fromOutside) {
    // Nothing to read is answered at once with an empty array, without using the queue.
    if (files.empty()) {
        reply.value(nlohmann::json::array());
        return;
    }
    // The reply itself is delivered on the main queue.
    replyOnQueue(
        app.fileReads, reply,
        [parts = app.textParts, files = std::move(files), encoding, reply, fromOutside] {
            const project::CardStoreRecords records;
            nlohmann::json rows = nlohmann::json::array();
            for (const auto& handed : files) {
                // Only names from outside may carry a line; a path from the panel is taken
                // literally, colon and all.
                const auto place = fromOutside ? documents::fileAtLine(handed)
                                               : documents::FileAtLine{handed, std::nullopt};
                const std::string& file = place.path;
                struct stat status {};
                // stat follows links, so a link to a folder counts as a folder. It gets a row with
                // its resolved path and is not read.
                if (fromOutside && ::stat(file.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
                    rows.push_back({{"name", base::pathForPage(base::lastPathComponent(file))},
                                    {"path", base::pathForPage(base::resolveLinks(file))},
                                    {"directory", true}});
                    continue;
                }
                auto row = documents::readDocument(file, encoding, std::nullopt, &records);
                // An error row has no text to jump to, so it gets no line.
                if (place.line && !row.contains("error")) row["line"] = *place.line;
                rows.push_back(std::move(row));
            }
            // Has to see the rows before they are moved into the reply.
            documents::offerLongTexts(*parts, rows);
            reply.value(std::move(rows));
        });
}

// Returns true on each path, even for a bad encoding, because the reply has then been given or
// queued. A panel closed without a choice answers with an empty array, not an error.
bool serveOpen(App& app, EditorContext&, const nlohmann::json& request, const PageReply& reply) {
    auto encoding = documents::fromRequest(request, "encoding");
    if (!encoding) {
        reply.error(encoding.error());
        return true;
    }
    platform::OpenPanelOptions panel;
    panel.multipleSelection = true;
    auto chosen = app.application.panels().runOpen(panel);
    if (!chosen) {
        reply.value(nlohmann::json::array());
        return true;
    }
    readFilesForPage(app, std::move(*chosen), *encoding, reply);
    return true;
}

bool servePendingFiles(App& app, EditorContext& editor, const nlohmann::json&,
                       const PageReply& reply) {
    // Taken before the read, so that files arriving meanwhile wait for the next request.
    readFilesForPage(app, std::exchange(editor.pendingFiles, {}), std::nullopt, reply, true);
    return true;
}

} // namespace gwpp
