#pragma once
// Which navigations an editor web view may make: only the editor page in its main frame,
// only empty or inline documents in sub-frames; a local file becomes a file to open.

#include "platform/web_view.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace gwpp {

struct NavigationDecision {
    bool allow = false;
    std::optional<std::string> fileToOpen; // set only together with a refusal
    bool operator==(const NavigationDecision&) const = default;
};

NavigationDecision decideNavigation(const platform::NavigationRequest& request,
                                    std::string_view editorPagePath);

// True when `url` is the editor page itself (standardized, no query or fragment).
bool isEditorPageURL(std::string_view url, std::string_view editorPagePath);

} // namespace gwpp
