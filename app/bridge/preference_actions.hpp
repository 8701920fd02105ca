/*
 * Holds the storage keys, limits, messages and handlers for the page's settings and bundled files.
 * The handlers share one signature so that they fit the route table. Results and errors go through
 * the reply; the returned bool only says that the action was taken, so it is true for a refused
 * request too.
 */
#pragma once
// The page's settings and bundle resources: save availability, the start-up welcome hand-shake,
// the character artwork, motion, terminal opacity, the application icon and the course text.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>

namespace gwpp {

class App;
class EditorContext;

// Preferences are stored under these keys; under a changed key an earlier choice is no longer
// found and the default applies.
inline constexpr const char* motion_preference_key = "characterMotionPreference";
inline constexpr const char* terminal_opacity_key = "terminalOpacityPercent";
// Both limits are inclusive and bind requests and stored values alike: a request outside them is
// refused, a stored value outside them is replaced.
inline constexpr int terminal_opacity_min = 70;
inline constexpr int terminal_opacity_max = 100;
// Returned without a range check, so it must lie between the two limits.
inline constexpr int terminal_opacity_default = 75;

inline constexpr const char* invalid_save_availability_message = "Invalid Save availability";
inline constexpr const char* unknown_artwork_message = "Unknown character artwork.";
inline constexpr const char* artwork_unavailable_message =
    "The bundled character artwork is unavailable.";
inline constexpr const char* invalid_motion_message = "Invalid character motion preference";
inline constexpr const char* invalid_opacity_message = "Invalid terminal background opacity.";
inline constexpr const char* unknown_icon_message = "Unknown application icon.";
inline constexpr const char* icon_unavailable_message =
    "The selected application icon is unavailable.";

// Looked up in the resources folder and also quoted in the error sentence for text that is not
// UTF-8.
inline constexpr const char* course_file_name = "full-stack.txt";

bool serveSaveAvailability(App& app, EditorContext& editor, const nlohmann::json& request,
                           const PageReply& reply);
bool serveStartupWelcome(App& app, EditorContext& editor, const nlohmann::json& request,
                         const PageReply& reply);
bool serveCharacterArtwork(App& app, EditorContext& editor, const nlohmann::json& request,
                           const PageReply& reply);
bool serveCharacterMotionPreference(App& app, EditorContext& editor, const nlohmann::json& request,
                                    const PageReply& reply);
bool serveTerminalOpacity(App& app, EditorContext& editor, const nlohmann::json& request,
                          const PageReply& reply);
bool serveAppIconPreference(App& app, EditorContext& editor, const nlohmann::json& request,
                            const PageReply& reply);
bool serveCourse(App& app, EditorContext& editor, const nlohmann::json& request,
                 const PageReply& reply);

} // namespace gwpp
