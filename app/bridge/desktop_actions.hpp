#pragma once
// Small desktop services a web page cannot reach safely: clipboard text, web links in the
// user's browser, the images beside a Markdown document, and the quick capture panel.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>

namespace gwpp {

class App;
class EditorContext;

inline constexpr const char* invalid_web_link_message = "Invalid web link";

bool serveClipboardWrite(App& app, EditorContext& editor, const nlohmann::json& request,
                         const PageReply& reply);
bool serveExternalLink(App& app, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply);
bool serveQuickCapture(App& app, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply);
bool serveMarkdownImage(App& app, EditorContext& editor, const nlohmann::json& request,
                        const PageReply& reply);

} // namespace gwpp
