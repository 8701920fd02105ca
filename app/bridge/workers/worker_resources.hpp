#pragma once
// The page's worker scripts and the TypeScript library declarations, read from the bundle's
// resources for a page that cannot fetch files from its own folder.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>
#include <string_view>

namespace gwpp {

class App;
class EditorContext;

inline constexpr const char* resources_unavailable_message = "Editor resources are unavailable.";
inline constexpr const char* ts_libs_folder_name = "ts-libs";
inline constexpr const char* ts_libs_virtual_folder = "/__inkhollow_ts_libs__/";

struct WorkerScript {
    std::string_view action;
    std::string_view file;
};
inline constexpr WorkerScript worker_scripts[] = {
    {"extractionWorker", "extraction-worker.js"},
    {"listWorker", "list-worker.js"},
    {"csvWorker", "csv-worker.js"},
    {"jsonValidationWorker", "json-validation-worker.js"},
    {"outlineWorker", "editor-outline-worker.js"},
    {"filterViewWorker", "filter-view-worker.js"},
    {"jsonExplorerWorker", "json-explorer-worker.js"},
    {"openFileSearchWorker", "open-file-search-worker.js"},
    {"typeScriptWorker", "typescript-worker.js"},
};

// One row per worker action and one for "typeScriptLibraries"; read on the file-reads queue.
bool serveWorkerResource(App& app, EditorContext& editor, const nlohmann::json& request,
                         const PageReply& reply);

} // namespace gwpp
