/*
 * Reveals files and saves or opens workspace files through the platform's panels. An action name
 * is looked up in a table and its function run with the request, the panels and the file manager.
 * Failures are thrown, while a cancelled panel answers null, so callers have to tell the two
 * apart.
 */
#include "project/workspace_file.hpp"

#include "base/app_error.hpp"
#include "base/atomic_file_writer.hpp"
#include "base/file_reading.hpp"
#include "base/path_util.hpp"
#include "bridge/documents/document_encoding.hpp"
#include "project/request_args.hpp"

#include <array>
#include <sys/stat.h>

namespace gwpp::project {

using nlohmann::json;

namespace {

json revealFile(const json& request, platform::Panels&, platform::FileManager& files) {
    auto path = valueOrThrow(validPathArg(request, "path"));
    struct stat status {};
    // stat follows links, so a link whose target is gone counts as missing. A folder passes as
    // well as a file.
    if (::stat(path.c_str(), &status) != 0) throw makeError(missing_from_disk_message);
    files.reveal(path);
    return true;
}

json saveWorkspace(const json& request, platform::Panels& panels, platform::FileManager&) {
    const std::string* text = stringArg(request, "workspace");
    if (text == nullptr) throw makeError(invalid_workspace_message);
    // With exceptions turned off, bad JSON gives a discarded value, which the next line tests. The
    // parsed value serves only this check, made before the panel opens so that nobody picks a
    // place for a file that cannot be saved.
    const json parsed = json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) throw makeError(invalid_workspace_message);

    platform::SavePanelOptions options;
    options.title = "Save Workspace";
    options.jsonOnly = true;
    const std::string* name = stringArg(request, "name");
    options.suggestedName = name ? *name : default_workspace_name;
    auto chosen = panels.runSave(options);
    if (!chosen) return nullptr;
    // The bytes the page sent, not re-formatted.
    return pagePath(valueOrThrow(base::writeFileAtomically(*chosen, *text)));
}

json openWorkspace(const json&, platform::Panels& panels, platform::FileManager&) {
    platform::OpenPanelOptions options;
    options.title = "Open Workspace";
    options.jsonOnly = true;
    auto chosen = panels.runOpen(options);
    // An empty selection is treated like a cancelled panel, which also makes front() below valid.
    if (!chosen || chosen->empty()) return nullptr;
    auto contents = valueOrThrow(base::readRegularFile(chosen->front()));
    auto text = valueOrThrow(
        documents::decode(contents.bytes, documents::DocumentEncoding::utf8, std::nullopt));
    return text.text;
}

struct FileAction {
    std::string_view name;
    json (*run)(const json&, platform::Panels&, platform::FileManager&);
};

// The count has to equal the number of rows, since a spare entry would hold a null function.
constexpr std::array<FileAction, 3> file_actions = {{
    {"revealFile", revealFile},
    {"saveWorkspace", saveWorkspace},
    {"openWorkspace", openWorkspace},
}};

} // namespace

// Reads the same table as workspaceFile, so the two agree on which names exist.
bool isWorkspaceFileAction(std::string_view action) {
    for (const auto& row : file_actions)
        if (row.name == action) return true;
    return false;
}

json workspaceFile(std::string_view action, const json& request, platform::Panels& panels,
                   platform::FileManager& files) {
    for (const auto& row : file_actions)
        if (row.name == action) return row.run(request, panels, files);
    throw makeError("Unknown workspace action");
}

} // namespace gwpp::project
