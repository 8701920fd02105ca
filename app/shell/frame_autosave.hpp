#pragma once
// Window frames saved under their autosave names in the user defaults.

#include "platform/user_defaults.hpp"
#include "platform/window.hpp"

#include <optional>
#include <string>

namespace gwpp {

inline constexpr const char* window_frames_key = "windowFrames";

std::optional<platform::Frame> savedWindowFrame(const platform::UserDefaults& defaults,
                                                const std::string& name);
void saveWindowFrame(platform::UserDefaults& defaults, const std::string& name,
                     const platform::Frame& frame);

} // namespace gwpp
