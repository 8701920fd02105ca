#include "shell/app_icon.hpp"

#include "shell/app.hpp"

namespace gwpp {

std::optional<AppIcon> appIconNamed(std::string_view name) {
    for (std::size_t i = 0; i < app_icon_names.size(); ++i)
        if (app_icon_names[i] == name) return AppIcon(i);
    return std::nullopt;
}

std::string_view appIconName(AppIcon icon) {
    return app_icon_names[std::size_t(icon)];
}

std::string appIconImagePath(const std::string& resourcesFolder, AppIcon icon) {
    if (icon == AppIcon::notebook) return resourcesFolder + "/" + notebook_image_name;
    return resourcesFolder + "/" + app_icons_folder_name + "/" + std::string(appIconName(icon)) +
           ".png";
}

// The notebook is also the fallback: without its picture the installed icon shows again.
bool App::applyAppIcon(AppIcon icon) {
    const auto path = appIconImagePath(application.resourcesFolder(), icon);
    if (!application.setIconImage(path)) {
        if (icon != AppIcon::notebook) return false;
        application.setIconImage("");
    }
    appIcon = icon;
    return true;
}

// The stored choice is left as it is, also when it cannot be applied.
void App::applyAppIconPreference() {
    std::optional<AppIcon> chosen;
    if (const auto stored = defaults.get(app_icon_preference_key); stored && stored->is_string())
        chosen = appIconNamed(stored->get_ref<const std::string&>());
    if (!applyAppIcon(chosen.value_or(AppIcon::notebook))) applyAppIcon(AppIcon::notebook);
}

} // namespace gwpp
