#pragma once
// The two session files and the operations on window sessions that every session step shares.
//
// session.json holds every window with the full content of its documents; session-layout.json
// the same windows and entries without their content, valid only beside the session.json of
// the same generation.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace gwpp::session {

using nlohmann::json;

inline constexpr const char* layout_file_name = "session-layout.json";
// One fixed sentence for session text that cannot be used: the parser's own words are no help.
inline constexpr const char* corrupt_session_message =
    "The session data is damaged or not in the expected format.";

// The keys of a document entry that carry its content.
inline constexpr const char* content_keys[] = {"text", "original", "originalSameAsText",
                                               "imageCards", "sealedImageCards"};

// The folder of a file path ("." for a bare name).
std::string folderOf(const std::string& path);
std::string layoutPathFor(const std::string& store);

// The JSON text of one window's session in the full or the layout form. Throws AppError for
// text JSON cannot carry.
std::string storedSessionText(json session, bool layout);

// A window entry of the session files, its session already JSON text.
struct StoredWindow {
    std::string id;
    std::shared_ptr<const std::string> session;
    bool visible = true;
};

// The bytes of a session file: the compact JSON text of {"activeWindow", "generation",
// "windows": [{"id", "session", "visible"}]}.
std::string sessionFileText(const std::string& generation, const std::string& activeWindow,
                            const std::vector<StoredWindow>& windows);

// Writes session-layout.json beside `store` for the layout form, else `store`, atomically,
// 0600 from creation, the folder 0700. Throws AppError with the system's reason.
void writeSessionText(bool layout, const std::string& text, const std::string& store);

// The same for window entries {"id", "session", "visible"} given whole.
void writeSession(bool layout, const std::string& generation, const std::string& activeWindow,
                  const json& windows, const std::string& store);

json expandOriginalText(json session);

// Throw AppError(corrupt_session_message) on malformed input.
json mergeSessionDocs(json partial, json stored);
json mergeLayoutWindow(json layoutWindow, const json& sessionsById);
json parseSessionText(const json& value);

// The window session with the waiting tabs it does not list yet appended, the last one active.
// Without content, the document entries lack the content keys (what a layout save writes).
json sessionDocuments(const json& session, const std::vector<json>& pendingTabs,
                      bool withContent = true);

// The string ids of a session's document entries.
std::vector<std::string> documentIds(const json& session);

// What the launch found in session.json.
struct StoredSession {
    std::optional<json> session;
    // Set when something stored could not be used; said to the user once.
    std::optional<std::string> problem;
};

// Reads the stored session (and its layout file) as the launch uses it. A file that cannot be
// used is renamed beside itself with a time stamp before anything could overwrite it.
StoredSession readStoredSession(const std::string& store);

} // namespace gwpp::session
