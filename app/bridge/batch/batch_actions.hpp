/*
 * Declares three request handlers with one shared signature, taking the app, the editor context,
 * the JSON request and the reply to answer through, beside the texts for requests that are
 * refused.
 */
#pragma once
// batchScanFolder, batchReadFile and batchWriteFile: the folder batch tools of the page.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>

namespace gwpp {

class App;
class EditorContext;

// An empty folder string in a scan request is answered with this.
inline constexpr const char* choose_folder_message = "Choose a folder to scan.";
inline constexpr const char* invalid_batch_read_message = "Invalid batch read request.";
inline constexpr const char* invalid_batch_write_message = "Invalid batch write request.";

bool serveBatchScanFolder(App& app, EditorContext& editor, const nlohmann::json& request,
                          const PageReply& reply);
bool serveBatchReadFile(App& app, EditorContext& editor, const nlohmann::json& request,
                        const PageReply& reply);
bool serveBatchWriteFile(App& app, EditorContext& editor, const nlohmann::json& request,
                         const PageReply& reply);

} // namespace gwpp
