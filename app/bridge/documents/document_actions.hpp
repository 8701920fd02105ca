#pragma once
// The page's document actions: open (through the open panel), pendingFiles (the files handed
// to the window from outside) and save (Save As through the save panel).

#include "bridge/documents/document_encoding.hpp"
#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace gwpp {

class App;
class EditorContext;

inline constexpr const char* untitled_file_name = "Untitled.txt";
inline constexpr const char* already_open_message = "That file is already open in another tab.";
// The platform's generic file-write failure.
inline constexpr const char* file_write_unknown_message = "The file couldn’t be saved.";
// A save named the window session's text of a document, which no longer matches: the page then
// sends the text itself.
inline constexpr const char* session_text_unknown_message =
    "The text to save is not the one the window session holds.";

bool serveOpen(App& app, EditorContext& editor, const nlohmann::json& request,
               const PageReply& reply);
bool servePendingFiles(App& app, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply);
bool serveSave(App& app, EditorContext& editor, const nlohmann::json& request,
               const PageReply& reply);

// Parts of long texts: the page takes those of opened files and puts those of saves.
bool serveTakeTextPart(App& app, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply);
bool servePutTextPart(App& app, EditorContext& editor, const nlohmann::json& request,
                      const PageReply& reply);

// Reads the files on the file-reads queue and replies with one row per file, in order. Files
// handed over fromOutside: a folder is the row {"name","path","directory":true} the page opens
// as its project, and "NAME:LINE" is NAME with "line" in its row.
void readFilesForPage(App& app, std::vector<std::string> files,
                      std::optional<documents::DocumentEncoding> encoding, const PageReply& reply,
                      bool fromOutside = false);

} // namespace gwpp
