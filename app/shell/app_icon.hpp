#pragma once
// The application icons the user can choose among, and where their pictures are.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace gwpp {

enum class AppIcon {
    notebook,
    grimbleFull,
    vessaBook,
    orrimChair,
    grimbleApple,
    devilApple,
    vessaRedEyes,
    vessaGrimble,
    vessaWriting,
    orrimTea,
};

inline constexpr std::array<std::string_view, 10> app_icon_names = {
    "notebook",    "grimble-full",   "vessa-book",    "orrim-chair",   "grimble-apple",
    "devil-apple", "vessa-red-eyes", "vessa-grimble", "vessa-writing", "orrim-tea",
};

inline constexpr const char* app_icon_preference_key = "appIconPreference";
inline constexpr const char* notebook_image_name = "dock-notebook.png";
inline constexpr const char* app_icons_folder_name = "app-icons";

// Exactly one of the names above (case-sensitive); anything else is none.
std::optional<AppIcon> appIconNamed(std::string_view name);
std::string_view appIconName(AppIcon icon);
// The icon's PNG file in the bundle's resources folder.
std::string appIconImagePath(const std::string& resourcesFolder, AppIcon icon);

} // namespace gwpp
