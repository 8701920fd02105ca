/*
 * Sorts a requested navigation into three outcomes: allowed, refused, or refused with the path of
 * a local file to open instead. Requests aimed at or coming from a sub-frame are settled by a
 * short list of literal addresses; the others are compared with the editor page after both paths
 * are standardized.
 */
#include "shell/navigation_policy.hpp"

#include "base/standard_path.hpp"
#include "shell/file_url.hpp"

namespace gwpp {

using platform::FrameKind;

static constexpr std::string_view inline_documents[] = {"about:srcdoc", "about:blank"};

bool isEditorPageURL(std::string_view url, std::string_view editorPagePath) {
    const auto location = parseFileURL(url);
    return location && !location->hasQueryOrFragment &&
           base::standardizePath(location->path) == base::standardizePath(editorPagePath);
}

static NavigationDecision subFrameDecision(const platform::NavigationRequest& request) {
    if (request.target == FrameKind::none || request.target == FrameKind::main || !request.url)
        return {};
    for (const auto document : inline_documents)
        if (*request.url == document) return {true, std::nullopt};
    return {};
}

NavigationDecision decideNavigation(const platform::NavigationRequest& request,
                                    std::string_view editorPagePath) {
    // A request that starts in a sub-frame keeps to the sub-frame rules even when its target is
    // the main frame, so embedded content can neither replace the editor page nor have a file
    // opened.
    const bool subFrame = request.target == FrameKind::sub || !request.sourceIsMain;
    if (subFrame) return subFrameDecision(request);
    if (!request.url) return {};
    if (isEditorPageURL(*request.url, editorPagePath)) return {true, std::nullopt};
    if (const auto location = parseFileURL(*request.url)) return {false, location->path};
    return {};
}

} // namespace gwpp
