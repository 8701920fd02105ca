/*
 * Declares handlers of one common signature. The answer goes out through the reply object, not the
 * return value, which is true even after an error reply.
 */
#pragma once
// The page's image actions: clipboardRead, clipboardWriteImage and saveImageFile.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>

namespace gwpp {

class App;
class EditorContext;

bool serveClipboardRead(App& app, EditorContext& editor, const nlohmann::json& request,
                        const PageReply& reply);
bool serveClipboardWriteImage(App& app, EditorContext& editor, const nlohmann::json& request,
                              const PageReply& reply);
bool serveSaveImageFile(App& app, EditorContext& editor, const nlohmann::json& request,
                        const PageReply& reply);

} // namespace gwpp
