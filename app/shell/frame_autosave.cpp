/*
 * Keeps the window frames in one JSON object in the user defaults, each as an array of x, y, width
 * and height. Reading treats an entry of another shape as not saved, and writing replaces just the
 * named one.
 */
#include "shell/frame_autosave.hpp"

namespace gwpp {

std::optional<platform::Frame> savedWindowFrame(const platform::UserDefaults& defaults,
                                                const std::string& name) {
    const auto frames = defaults.get(window_frames_key);
    if (!frames || !frames->is_object()) return std::nullopt;
    const auto found = frames->find(name);
    if (found == frames->end() || !found->is_array() || found->size() != 4) return std::nullopt;
    for (const auto& number : *found)
        if (!number.is_number()) return std::nullopt;
    const platform::Frame frame{(*found)[0].get<double>(), (*found)[1].get<double>(),
                                (*found)[2].get<double>(), (*found)[3].get<double>()};
    // An empty or negative size would give an unusable window, so the caller places it as if
    // nothing were saved.
    if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
    return frame;
}

void saveWindowFrame(platform::UserDefaults& defaults, const std::string& name,
                     const platform::Frame& frame) {
    auto frames = defaults.get(window_frames_key).value_or(nlohmann::json::object());
    if (!frames.is_object()) frames = nlohmann::json::object();
    const nlohmann::json value = {frame.x, frame.y, frame.width, frame.height};
    // An unchanged frame causes no write to the defaults.
    if (frames.value(name, nlohmann::json()) == value) return;
    frames[name] = value;
    defaults.set(window_frames_key, std::move(frames));
}

} // namespace gwpp
