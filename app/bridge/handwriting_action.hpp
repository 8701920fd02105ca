#pragma once
// recognizeHandwriting: the page's drawing ("png", Base64 of a PNG) as text. One recognition at
// a time in the whole application: a request while one runs is refused, not queued.

#include "bridge/page_reply.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>

namespace gwpp {

class App;
class EditorContext;

inline constexpr std::size_t max_handwriting_base64_bytes = 2'796'204;
inline constexpr const char* handwriting_missing_message =
    "The handwriting image is missing or too large.";
inline constexpr const char* handwriting_busy_message =
    "Another handwriting recognition is still running. Try again in a moment.";

bool serveRecognizeHandwriting(App& app, EditorContext& editor, const nlohmann::json& request,
                               const PageReply& reply);

} // namespace gwpp
