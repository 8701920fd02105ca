#include "platform/gtk/policy_stages.hpp"

#include <string_view>

namespace gwpp::gtk {

using platform::FrameKind;
using platform::NavigationRequest;

static bool isFileURL(const std::string& url) {
    return url.size() >= 5 && (url.compare(0, 5, "file:") == 0 || url.compare(0, 5, "FILE:") == 0);
}

static bool isInlineDocument(const std::string& url) {
    return url == "about:srcdoc" || url == "about:blank";
}

std::optional<NavigationRequest> navigationRequestAt(PolicyStage stage,
                                                     const std::optional<std::string>& url,
                                                     bool mainFrameMainResource) {
    switch (stage) {
    case PolicyStage::newWindow:
        // No target frame; the frame that asked is unknown, so the main frame's rules apply.
        return NavigationRequest{FrameKind::none, true, url};
    case PolicyStage::navigation:
        if (!url) return NavigationRequest{FrameKind::main, true, url};
        // Inline documents have no response stage; they are what sub-frames may hold.
        if (isInlineDocument(*url)) return NavigationRequest{FrameKind::sub, false, url};
        // Which frame a file is for is known only at its response.
        if (isFileURL(*url)) return std::nullopt;
        // Nothing else is allowed in any frame.
        return NavigationRequest{FrameKind::main, true, url};
    case PolicyStage::response:
        if (mainFrameMainResource) return NavigationRequest{FrameKind::main, true, url};
        return NavigationRequest{FrameKind::sub, false, url};
    }
    return NavigationRequest{FrameKind::main, true, url};
}

} // namespace gwpp::gtk
